#include "core/files/fileops.h"

#include "core/messages/catalogue.h"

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

bool refuseExisting(const QString& path, QString* error)
{
    if (!existsAny(path))
        return false;
    if (error)
        *error = messages::text::fileExists(QDir::toNativeSeparators(path));
    return true;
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

int createEmpty(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // The owner's alone whatever the umask; SQLite gives its journal the
    // same mode.
    const int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0)
        ::unlink(QFile::encodeName(path).constData());
    return error;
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
