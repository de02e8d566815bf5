#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of the built ravelon-db.
struct ToolRun
{
    int exitCode = -1; // -1 when it crashed or did not end in time
    QByteArray out;
    QString err;
    QString outText() const { return QString::fromUtf8(out); }
};

// With configHome, the tool finds its settings store there.
ToolRun runTool(const QStringList& args, const QString& configHome = QString());
