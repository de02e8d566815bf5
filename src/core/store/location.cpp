#include "core/store/location.h"

#include "core/files/fileops.h"
#include "core/store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <unistd.h>

namespace store {
namespace {

WriteProbe g_probe = &accessProbe;

QString canonicalOrClean(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

// A German sentence for an errno value of the probe, for the file or its
// folder: a refused access says what the store needs; everything else is
// the file operations' own reason.
QString reasonOf(int error, bool folder, const QString& shown)
{
    switch (error) {
    case EACCES:
        return folder ? QStringLiteral("Im Ordner %1 darf nicht geschrieben werden; dort legt "
                                       "die Datenbank ihr Journal an.")
                            .arg(shown)
                      : QStringLiteral("Die Datei darf nicht geschrieben werden.");
    case EPERM:
        return folder ? QStringLiteral("Der Ordner %1 ist gegen Änderungen geschützt.").arg(shown)
                      : QStringLiteral("Die Datei ist gegen Änderungen geschützt.");
    default:
        return fileops::reasonOf(error);
    }
}

} // namespace

QString dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("Ravelon"));
}

QString installedBinFolder()
{
    return QStringLiteral(RAVELON_INSTALL_BINDIR);
}

bool isInstalledBinFolder(const QString& programFolder)
{
    return canonicalOrClean(programFolder) == canonicalOrClean(installedBinFolder());
}

QStringList storeFolders(const QString& programFolder, bool installed)
{
    QStringList folders;
    if (!installed)
        folders << programFolder;
    if (const QString data = dataFolder(); !data.isEmpty())
        folders << data;
    return folders;
}

QString storeFolder(const QString& programFolder, bool installed)
{
    const QStringList folders = storeFolders(programFolder, installed);
    for (const QString& folder : folders) {
        if (QFileInfo::exists(findDatenbank(folder)))
            return folder;
    }
    return folders.isEmpty() ? programFolder : folders.last();
}

Result writeProblem(const QString& path)
{
    if (const int error = g_probe(path))
        return Result::failed(error, reasonOf(error, false, QDir::toNativeSeparators(path)));
    const QString folder = QFileInfo(path).absolutePath();
    if (const int error = g_probe(folder))
        return Result::failed(error, reasonOf(error, true, QDir::toNativeSeparators(folder)));
    return Result::done();
}

WriteProbe setWriteProbe(WriteProbe probe)
{
    const WriteProbe previous = g_probe;
    g_probe = probe ? probe : &accessProbe;
    return previous;
}

int accessProbe(const QString& path)
{
    const int mode = QFileInfo(path).isDir() ? W_OK | X_OK : W_OK;
    return ::access(QFile::encodeName(path).constData(), mode) == 0 ? 0 : errno;
}

} // namespace store
