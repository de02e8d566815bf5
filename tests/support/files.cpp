#include "support/files.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

QString jetFixture(const char* name)
{
    return QStringLiteral(RAVELON_TESTDATA "/jet/") + QLatin1String(name);
}

QByteArray fileContents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void preferMemoryForTemporaryFiles()
{
    if (qEnvironmentVariableIsSet("TMPDIR"))
        return;
    const QString memory = QStringLiteral("/dev/shm");
    const QStorageInfo storage(memory);
    if (storage.isValid() && storage.isReady() && !storage.isReadOnly() &&
        storage.bytesAvailable() >= qint64(2) << 30 && QFileInfo(memory).isWritable())
        qputenv("TMPDIR", QFile::encodeName(memory));
}
