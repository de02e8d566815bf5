#include "core/settings/statefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace statefolder {

namespace {

QString g_folder; // set for tests and tools; empty: the user's state folder

// No state the program keeps comes near this; a larger file is not its own.
constexpr qint64 maxStateSize = 64 * 1024;

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

bool makeFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || !QDir().mkpath(info.absolutePath()))
        return false;
    return QDir().mkdir(folder, ownerOnly | QFile::ExeOwner);
}

} // namespace

void setLocation(const QString& folder)
{
    g_folder = folder;
}

QString path()
{
    if (!g_folder.isEmpty())
        return g_folder;
    // A relative XDG_STATE_HOME is ignored, as for the other XDG folders.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/Ravelon");
}

QString fileName(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}

std::optional<QByteArray> read(const QString& name)
{
    const QFileInfo info(fileName(name));
    if (!info.isFile() || info.size() > maxStateSize)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(maxStateSize);
}

bool write(const QString& name, const QByteArray& contents)
{
    if (!makeFolder(path()))
        return false;
    QSaveFile file(fileName(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The new file replaces the old one under its name: it is made private
    // before anything is in it.
    if (!file.setPermissions(ownerOnly) || file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace statefolder
