#include "support/toolrun.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

namespace {

void startTool(QProcess& p, const QStringList& args, const QString& configHome)
{
    if (!configHome.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        p.setProcessEnvironment(e);
    }
    p.start(QStringLiteral(RAVELON_DB_TOOL), args);
}

ToolRun finishTool(QProcess& p)
{
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

ToolRun runTool(const QStringList& args, const QString& configHome)
{
    QProcess p;
    startTool(p, args, configHome);
    return finishTool(p);
}

QList<ToolRun> runTools(const QList<QStringList>& calls, const QString& configHome)
{
    // All started before the first is waited for; each reads its own pipes,
    // and one that fills them only waits until its turn comes.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& args : calls) {
        processes.push_back(std::make_unique<QProcess>());
        startTool(*processes.back(), args, configHome);
    }
    QList<ToolRun> runs;
    for (const auto& p : processes)
        runs << finishTool(*p);
    return runs;
}
