#include "core/store/inusemark.h"

#include "core/files/fileops.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace {

MarkFileOpener g_opener;

// A mark can be read by whoever may read the store, and by no one else: it
// gets the store's read and write bits, as the store's journal does (the
// owner's alone for a store of the owner's alone). Others who share the store
// must be able to look into a mark to tell a stale one from a live one.
unsigned markMode(const QString& storePath)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(storePath).constData(), &st) != 0)
        return fileops::PrivateFileMode;
    return (st.st_mode & 0666) | fileops::PrivateFileMode;
}

int openMarkFile(const QByteArray& path, unsigned mode)
{
    if (g_opener)
        return g_opener(path);
    return fileops::openPrivate(QFile::decodeName(path), O_RDWR, mode);
}

// The mark files of a store start with this: "Daten.mdb.inuse.".
QString markPrefix(const QString& storePath)
{
    return QFileInfo(storePath).fileName() + QStringLiteral(".inuse.");
}

QString hostName()
{
    QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("unbekannt") : host;
}

// The host as part of a file name: letters, digits, '.', '-' and '_'.
QString fileNamePart(QString text)
{
    for (QChar& c : text) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain)
            c = QLatin1Char('_');
    }
    return text;
}

QString userName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// The mark files of the store, by their full paths.
QStringList markFiles(const QString& storePath)
{
    const QFileInfo store(storePath);
    const QDir folder = store.absoluteDir();
    const QString prefix = markPrefix(storePath);
    QStringList paths;
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.startsWith(prefix)) // the pattern ignores case on some systems
            paths << folder.filePath(name);
    }
    return paths;
}

// True when the descriptor is the file the path names now.
bool stillNamed(int fd, const QString& path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

QString describeMark(const QByteArray& contents)
{
    QString pid;
    QString host;
    QString user;
    QDateTime since;
    for (const QByteArray& line : contents.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (key == "pid")
            pid = value;
        else if (key == "host")
            host = value;
        else if (key == "user")
            user = value;
        else if (key == "since")
            since = QDateTime::fromString(value, Qt::ISODate);
    }
    QString text =
        pid.isEmpty() ? QStringLiteral("ein Programm") : QStringLiteral("Prozess %1").arg(pid);
    if (!host.isEmpty())
        text += QStringLiteral(" auf dem Rechner %1").arg(host);
    if (!user.isEmpty())
        text += QStringLiteral(", Benutzer %1").arg(user);
    if (since.isValid())
        text += QStringLiteral(", seit %1 Uhr")
                    .arg(since.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    return text;
}

QByteArray readAll(int fd)
{
    QByteArray contents;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || contents.size() > 4096)
            return contents;
        contents.append(buffer, n);
    }
}

// Looks at one mark file. A mark nobody holds locked is stale: removed when
// told so, otherwise passed over. A live one adds its holder to *holders.
void examine(const QString& path, bool removeStale, QStringList* holders)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Gone meanwhile, or not to be looked into: then it may well be live.
        if (errno != ENOENT && holders)
            *holders << QStringLiteral("ein Programm");
        return;
    }
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        if (removeStale && stillNamed(fd, path))
            ::unlink(QFile::encodeName(path).constData());
    } else if (holders) {
        *holders << describeMark(readAll(fd));
    }
    ::close(fd);
}

} // namespace

UseMark::~UseMark()
{
    release();
}

bool UseMark::take(const QString& storePath)
{
    release();
    for (const QString& mark : markFiles(storePath))
        examine(mark, true, nullptr);

    const QString path = QFileInfo(storePath).absoluteDir().filePath(
        markPrefix(storePath) + fileNamePart(hostName()) + QLatin1Char('.') +
        QString::number(::getpid()));
    const QByteArray contents =
        QStringLiteral("pid=%1\nhost=%2\nuser=%3\nsince=%4\n")
            .arg(::getpid())
            .arg(hostName(), userName(), QDateTime::currentDateTime().toString(Qt::ISODateWithMs))
            .toUtf8();
    const unsigned mode = markMode(storePath);
    // Another program that looks for stale marks holds a new mark locked for
    // a moment, or removes it before it is locked; then the mark is made again.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = openMarkFile(QFile::encodeName(path), mode);
        if (fd < 0)
            return false; // a read-only folder, or one that takes no file
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, path)) {
            ::close(fd);
            QThread::msleep(1);
            continue;
        }
        if (::ftruncate(fd, 0) != 0 || fileops::writeAll(fd, contents) != 0) {
            ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = path;
        return true;
    }
    return false;
}

void UseMark::release()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so that no one takes it for a stale mark.
    if (stillNamed(m_fd, m_path))
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

std::optional<QString> inUseBy(const QString& storePath, const UseMark* own)
{
    const QString ownPath = own ? own->path() : QString();
    QStringList holders;
    for (const QString& mark : markFiles(storePath)) {
        if (mark != ownPath)
            examine(mark, false, &holders);
    }
    if (holders.isEmpty())
        return std::nullopt;
    return holders.join(QStringLiteral(" und "));
}

QString thisDesk()
{
    return userName() + QLatin1Char('@') + hostName();
}

QString inUseNotice(const QString& storePath, const QString& holders)
{
    return QStringLiteral("Die Datei %1 ist bereits in Ravelon geöffnet: %2. Sie können trotzdem "
                          "weiterarbeiten. Vor jedem Speichern wird geprüft, ob der Kunde dort "
                          "inzwischen geändert oder gelöscht wurde; dann wird nichts "
                          "überschrieben.")
        .arg(QDir::toNativeSeparators(storePath), holders);
}

QString inUseRefusal(const QString& storePath, const QString& holders)
{
    return QStringLiteral("Die Datei %1 ist in Ravelon geöffnet: %2. Sie wird nicht geschrieben, "
                          "solange ein Programm sie benutzt.")
        .arg(QDir::toNativeSeparators(storePath), holders);
}

MarkFileOpener installMarkFileOpener(MarkFileOpener opener)
{
    MarkFileOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

} // namespace store
