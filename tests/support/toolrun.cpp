#include "support/toolrun.h"

#include <QProcess>
#include <QProcessEnvironment>

ToolRun runTool(const QStringList& args, const QString& configHome)
{
    QProcess p;
    if (!configHome.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        p.setProcessEnvironment(e);
    }
    p.start(QStringLiteral(RAVELON_DB_TOOL), args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}
