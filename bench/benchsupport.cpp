#include "benchsupport.h"

#include "core/settings/appsettings.h"
#include "testkit/generatedstore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace benchsupport {

namespace {

// A "Vm...:" figure of /proc/self/status in KiB; -1 when unknown.
long statusKiB(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

long peakKiB()
{
    return statusKiB("VmHWM:");
}

long residentKiB()
{
    return statusKiB("VmRSS:");
}

double millis(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

bool writeGeneratedStore(const QString& path, int count,
                         const std::function<qint32(qint32)>& recruiterOf)
{
    QString error;
    if (testkit::createGeneratedStore(path, count, &error, recruiterOf))
        return true;
    std::fprintf(stderr, "store of %d customers not written: %s\n", count, qPrintable(error));
    return false;
}

RunFolder::RunFolder()
{
    if (!m_dir.isValid())
        qFatal("no temporary folder for the benchmark: %s", qPrintable(m_dir.errorString()));
    appsettings::setLocation(m_dir.filePath(QStringLiteral("settings")));
}

RunFolder::~RunFolder()
{
    appsettings::setLocation(QString());
}

int measureEachSize(const QStringList& args, const QList<int>& sizes,
                    const std::function<int(const QString& folder)>& measure)
{
    static const QString Child = QStringLiteral("--measure");
    if (args.size() == 3 && args[1] == Child) {
        const RunFolder settings; // the child's settings are its own too
        return measure(args[2]);
    }
    const RunFolder dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    for (int count : sizes) {
        const QString folder = dir.filePath(QStringLiteral("store-%1").arg(count));
        QDir().mkpath(folder);
        if (!writeGeneratedStore(folder + QStringLiteral("/Daten.mdb"), count))
            return 1;
        std::fflush(stdout);
        const int code =
            QProcess::execute(QCoreApplication::applicationFilePath(), {Child, folder});
        if (code != 0)
            return code;
        QDir(folder).removeRecursively(); // room for the next store
    }
    return 0;
}

} // namespace benchsupport
