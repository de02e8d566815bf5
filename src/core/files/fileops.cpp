#include "core/files/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

bool existsAny(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void syncFolder(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool makeDurable(const QString& path)
{
    if (!syncFile(path))
        return false;
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

int readStart(const QString& path, qint64 count, QByteArray* bytes)
{
    bytes->clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    bytes->resize(count);
    qint64 done = 0;
    int error = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, bytes->data() + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes->resize(done);
    return error;
}

int openPrivate(const QString& path, int flags, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), flags | O_CREAT | O_CLOEXEC, mode_t(mode));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // open() takes the umask off the mode of a new file; an existing one has
    // whatever mode it had.
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode)
        return fd;
    if (::fchmod(fd, mode_t(mode)) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    if (flags & O_EXCL)
        ::unlink(name.constData());
    errno = error;
    return -1;
}

int createEmpty(const QString& path)
{
    // SQLite gives the journal beside a store the store's own mode.
    const int fd = openPrivate(path, O_WRONLY | O_EXCL);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

int writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const int fd = openPrivate(path, O_WRONLY | O_TRUNC);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int preparePrivateFile(const QString& path, bool* made)
{
    *made = false;
    if (!existsAny(path)) {
        const int error = createEmpty(path);
        *made = error == 0;
        if (error != EEXIST) // made meanwhile: narrowed like any existing file
            return error;
    }
    if (::chmod(QFile::encodeName(path).constData(), PrivateFileMode) != 0)
        return errno;
    return 0;
}

int makePrivateFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Each folder of the path from the root down; only the missing ones are
    // made, and narrowed at once, since mkdir() takes the umask off the mode.
    qsizetype at = 0;
    for (;;) {
        at = clean.indexOf(QLatin1Char('/'), at + 1);
        const QByteArray folder = QFile::encodeName(at < 0 ? clean : clean.left(at));
        if (::mkdir(folder.constData(), PrivateFolderMode) == 0) {
            if (::chmod(folder.constData(), PrivateFolderMode) != 0)
                return errno;
        } else if (errno == EEXIST) {
            struct stat st = {};
            if (::stat(folder.constData(), &st) != 0)
                return errno;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
        } else {
            return errno;
        }
        if (at < 0)
            return 0;
    }
}

bool othersMayRead(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // The file system cannot rename without replacing: a link cannot replace either.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (existsAny(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(f.constData(), t.constData()) == 0;
}

QString journalOf(const QString& storePath)
{
    return storePath + QStringLiteral("-journal");
}

void removeStore(const QString& path)
{
    QFile::remove(path);
    QFile::remove(journalOf(path));
}

QString reasonOf(int systemError)
{
    switch (systemError) {
    case ENOENT:
        return QStringLiteral("Die Datei oder ein Ordner ihres Pfads existiert nicht.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfads ist kein Ordner.");
    case EISDIR:
        return QStringLiteral("Es ist ein Ordner, keine Datei.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Der Zugriff ist nicht erlaubt.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Der Datenträger ist voll.");
    case EFBIG:
        return QStringLiteral("Die Datei wird zu groß.");
    case EEXIST:
        return QStringLiteral("Die Datei gibt es schon.");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler beim Zugriff auf den Datenträger.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Name ist zu lang.");
    case ELOOP:
        return QStringLiteral("Der Pfad enthält zu viele symbolische Verknüpfungen.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Es sind zu viele Dateien geöffnet.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Die Datei ist gerade in Gebrauch.");
    case EXDEV:
        return QStringLiteral("Die Datei liegt auf einem anderen Datenträger.");
    case EPIPE:
        return QStringLiteral("Der Empfänger der Ausgabe ist nicht mehr da.");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Das Gerät ist nicht vorhanden.");
    case EINTR:
        return QStringLiteral("Der Vorgang wurde unterbrochen.");
    default:
        break;
    }
    return QStringLiteral("Systemfehler Nummer %1.").arg(systemError);
}

QString reasonOf(const QFileDevice& file, int systemError)
{
    if (systemError != 0)
        return reasonOf(systemError);
    switch (file.error()) {
    case QFileDevice::NoError:
        return QString();
    case QFileDevice::ResourceError:
        return QStringLiteral("Der Datenträger ist voll oder das System hat keine Mittel mehr.");
    case QFileDevice::ReadError:
        return QStringLiteral("Die Datei kann nicht gelesen werden.");
    case QFileDevice::WriteError:
        return QStringLiteral("Die Datei kann nicht geschrieben werden.");
    case QFileDevice::OpenError:
        return QStringLiteral("Die Datei kann nicht geöffnet werden.");
    case QFileDevice::PermissionsError:
        return QStringLiteral("Der Zugriff ist nicht erlaubt.");
    case QFileDevice::RemoveError:
        return QStringLiteral("Die Datei kann nicht entfernt werden.");
    case QFileDevice::RenameError:
        return QStringLiteral("Die Datei kann nicht umbenannt werden.");
    case QFileDevice::CopyError:
        return QStringLiteral("Die Datei kann nicht kopiert werden.");
    case QFileDevice::ResizeError:
        return QStringLiteral("Die Größe der Datei kann nicht geändert werden.");
    case QFileDevice::PositionError:
        return QStringLiteral("Die Position in der Datei kann nicht gesetzt werden.");
    case QFileDevice::AbortError:
        return QStringLiteral("Der Vorgang wurde abgebrochen.");
    case QFileDevice::TimeOutError:
        return QStringLiteral("Der Vorgang hat zu lange gedauert.");
    case QFileDevice::FatalError:
    case QFileDevice::UnspecifiedError:
        break;
    }
    return QStringLiteral("Unbekannter Dateifehler.");
}

} // namespace fileops
