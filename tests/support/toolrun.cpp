#include "support/toolrun.h"

#include <QProcess>

ToolRun runTool(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral(RAVELON_DB_TOOL), args);
    p.waitForFinished(timeoutMs);
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}
