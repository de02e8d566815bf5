#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of the built ravelon-db.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QString err;
    QString outText() const { return QString::fromUtf8(out); }
};

ToolRun runTool(const QStringList& args, int timeoutMs = 120000);
