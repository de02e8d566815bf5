#include "core/settings/appsettings.h"

#include "core/files/fileops.h"
#include "core/messages/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace appsettings {
namespace {

QString g_folder;
QString g_reported; // the unusable file whose notice this run has left
std::optional<QString> g_notice;
bool g_failNextWrite = false;

QString path()
{
    // Where QSettings keeps the user's INI file of organisation and
    // application "Ravelon", found without opening anything: QSettings reads
    // its files as soon as it is made, and a pipe would block it there. The
    // store is always this one file (no fallback to an organisation-wide or
    // system file).
    const QString folder =
        g_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           : g_folder;
    return folder + QStringLiteral("/Ravelon/Ravelon.ini");
}

QString shown(const QString& file)
{
    return QDir::toNativeSeparators(file);
}

// What the file is when it is there but is no regular file; nullopt for a
// regular file (or a link to one) and for a missing one.
std::optional<QString> oddKind(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isFile())
        return std::nullopt;
    if (info.isDir())
        return QStringLiteral("ein Ordner");
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("eine benannte Pipe");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return QStringLiteral("ein Gerät");
        if (S_ISSOCK(st.st_mode))
            return QStringLiteral("ein Socket");
    }
#endif
    return QStringLiteral("eine besondere Datei");
}

// The German reason a write to the file failed, as far as the file system
// shows it (QSettings only says that it failed).
QString failureReason(const QString& file)
{
    if (const std::optional<QString> kind = oddKind(file))
        return QStringLiteral("Sie ist %1, keine gewöhnliche Datei.").arg(*kind);
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    QString existing = folder;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    const QFileInfo above(existing);
    if (!above.isDir())
        return QStringLiteral("%1 ist kein Ordner.").arg(shown(existing));
    if (!above.isWritable())
        return QStringLiteral("Der Ordner %1 ist schreibgeschützt.").arg(shown(existing));
    if (existing != folder)
        return QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(shown(folder));
    if (info.exists() && !info.isWritable())
        return QStringLiteral("Die Datei ist schreibgeschützt.");
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < 65536)
        return QStringLiteral("Der Datenträger ist voll.");
    return QStringLiteral("Die Datei kann nicht geschrieben werden.");
}

bool check(const QString& file)
{
    const std::optional<QString> kind = oddKind(file);
    if (!kind)
        return true;
    if (g_reported != file) {
        g_reported = file;
        g_notice = messages::text::settingsNotAFile(shown(file), *kind);
    }
    return false;
}

// The store for reading; nullptr when the file cannot be opened.
std::unique_ptr<QSettings> store()
{
    const QString file = path();
    if (!check(file))
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

WriteResult notStored(const QString& file)
{
    return {false, messages::text::settingsNotStored(shown(file), failureReason(file))};
}

WriteResult write(const std::vector<std::pair<QString, QString>>& entries)
{
    const QString file = path();
    if (oddKind(file))
        return notStored(file);
    // The settings hold the access code's hash: they are the user's alone,
    // as everything the programs make. QSettings replaces the file by one
    // of the same mode.
    fileops::makePrivateFolder(QFileInfo(file).path());
    bool made = false;
    fileops::preparePrivateFile(file, &made);
    QSettings s(file, QSettings::IniFormat);
    std::vector<QVariant> before;
    for (const auto& [key, value] : entries) {
        before.push_back(s.value(key));
        s.setValue(key, value);
    }
    s.sync();
    const bool failed = s.status() != QSettings::NoError || g_failNextWrite;
    g_failNextWrite = false;
    if (!failed)
        return {};
    // QSettings keeps values it could not write for the rest of the run, and
    // would show them as stored and write them with the next write: the
    // values before are put back.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (before[i].isValid())
            s.setValue(entries[i].first, before[i]);
        else
            s.remove(entries[i].first);
    }
    s.sync();
    return notStored(file);
}

QString rateKey(int line)
{
    return QStringLiteral("Config/Rabatt%1").arg(line);
}

QString accessCodeKey()
{
    return QStringLiteral("Wartung/Zugangscode");
}

} // namespace

std::optional<QString> takeNotice()
{
    return std::exchange(g_notice, std::nullopt);
}

void setLocation(const QString& folder)
{
    g_folder = folder;
    g_reported.clear();
    g_notice.reset();
}

QString fileName()
{
    return path();
}

QString serverFileName()
{
    return QFileInfo(path()).dir().filePath(QStringLiteral("Datenbank.ini"));
}

QString serverUri()
{
    const QString file = serverFileName();
    if (!QFileInfo::exists(file) || !check(file))
        return QString();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // A few lines are expected; a huge file is not read whole.
    constexpr qint64 MostRead = 64 * 1024;
    const QStringList lines = QString::fromUtf8(f.read(MostRead)).split(QLatin1Char('\n'));
    QString section;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (!section.isEmpty() && section.compare(QLatin1String("General"), Qt::CaseInsensitive))
            continue;
        if (line.left(equals).trimmed().compare(QLatin1String("Server"), Qt::CaseInsensitive))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2).trimmed();
        return value;
    }
    return QString();
}

bool usable()
{
    return check(path());
}

QStringList configKeys()
{
    auto s = store();
    if (!s)
        return {};
    s->beginGroup(QStringLiteral("Config"));
    return s->childKeys();
}

std::optional<QString> rateText(int line)
{
    auto s = store();
    if (!s)
        return std::nullopt;
    const QVariant v = s->value(rateKey(line));
    if (!v.isValid())
        return std::nullopt;
    // An unquoted 2,5 written by hand reads as the list ("2", "5").
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

WriteResult setRateText(int line, const QString& text)
{
    return write({{rateKey(line), text}});
}

WriteResult setRateTexts(const std::map<int, QString>& texts)
{
    std::vector<std::pair<QString, QString>> entries;
    for (const auto& [line, text] : texts)
        entries.emplace_back(rateKey(line), text);
    return write(entries);
}

std::optional<QString> accessCodeHash()
{
    auto s = store();
    if (!s)
        return std::nullopt;
    const QVariant v = s->value(accessCodeKey());
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

WriteResult setAccessCodeHash(const QString& hash)
{
    return write({{accessCodeKey(), hash}});
}

void failNextWrite()
{
    g_failNextWrite = true;
}

} // namespace appsettings
