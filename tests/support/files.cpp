#include "support/files.h"

#include <QFile>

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
