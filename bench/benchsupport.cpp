#include "benchsupport.h"

#include "core/settings/appsettings.h"
#include "testkit/generatedstore.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

namespace benchsupport {

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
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

} // namespace benchsupport
