#include "benchsupport.h"

#include "core/settings/appsettings.h"

#include <QByteArray>
#include <QFile>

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
