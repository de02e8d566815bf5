#pragma once

#include <QByteArray>
#include <QList>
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

// The same for calls that only read, run side by side; the runs in the
// order of the calls.
QList<ToolRun> runTools(const QList<QStringList>& calls, const QString& configHome = QString());
