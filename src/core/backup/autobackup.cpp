#include "core/backup/autobackup.h"

#include "core/clock/clock.h"
#include "core/exchange/transfer.h"
#include "core/files/fileops.h"
#include "core/store/busytimeout.h"
#include "core/store/location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace autobackup {
namespace {

QString occasionText(Occasion occasion)
{
    switch (occasion) {
    case Occasion::Daily:
        return QStringLiteral("taeglich");
    case Occasion::DeleteAll:
        return QStringLiteral("vor-Datenbank-loeschen");
    case Occasion::ClearLinks:
        return QStringLiteral("vor-Verknuepfungen-loeschen");
    case Occasion::Upgrade:
        return QStringLiteral("vor-Upgrade");
    }
    return QString();
}

const QString& timeFormat()
{
    static const QString format = QStringLiteral("yyyy-MM-dd-HHmmss");
    return format;
}

bool before(const Entry& a, const Entry& b)
{
    return a.made != b.made ? a.made < b.made : a.sequence < b.sequence;
}

// Removes what the keeping rules no longer hold: all daily backups but the
// newest DailyKept, and the others older than BulkKeptDays.
void prune(const QString& folder, const QDate& today)
{
    QList<Entry> daily;
    const QDir dir(folder);
    for (const Entry& e : list(folder)) {
        if (e.occasion == Occasion::Daily)
            daily.append(e);
        else if (e.made.date().daysTo(today) >= BulkKeptDays)
            QFile::remove(dir.filePath(e.fileName));
    }
    for (qsizetype i = 0; i + DailyKept < daily.size(); ++i)
        QFile::remove(dir.filePath(daily[i].fileName));
}

} // namespace

QString folderOf(const QString& storePath)
{
    return QFileInfo(storePath).absoluteDir().filePath(QStringLiteral("Sicherungen"));
}

QString fileName(const QDateTime& when, Occasion occasion, int sequence)
{
    const QString stamp = when.toString(timeFormat());
    const QString sequenceText = sequence > 1 ? QStringLiteral("-%1").arg(sequence) : QString();
    return QStringLiteral("Daten-%1%2-%3.mdb").arg(stamp, sequenceText, occasionText(occasion));
}

bool parse(const QString& name, Entry* entry)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Daten-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-(\\d+))?-"
                       "(taeglich|vor-Datenbank-loeschen|vor-Verknuepfungen-loeschen|vor-Upgrade)"
                       "\\.mdb$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    const QDateTime made = QDateTime::fromString(m.captured(1), timeFormat());
    if (!made.isValid())
        return false;
    entry->fileName = name;
    entry->made = made;
    entry->sequence = m.capturedLength(2) > 0 ? m.captured(2).toInt() : 1;
    const QString occasion = m.captured(3);
    entry->occasion = occasion == occasionText(Occasion::DeleteAll)    ? Occasion::DeleteAll
                      : occasion == occasionText(Occasion::ClearLinks) ? Occasion::ClearLinks
                      : occasion == occasionText(Occasion::Upgrade)    ? Occasion::Upgrade
                                                                       : Occasion::Daily;
    return true;
}

QList<Entry> list(const QString& folder)
{
    QList<Entry> entries;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("Daten-*.mdb")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        Entry e;
        if (parse(name, &e))
            entries.append(e);
    }
    std::sort(entries.begin(), entries.end(), before);
    return entries;
}

QString occasionLabel(Occasion occasion)
{
    switch (occasion) {
    case Occasion::Daily:
        return QStringLiteral("täglich");
    case Occasion::DeleteAll:
        return QStringLiteral("vor Datenbank löschen");
    case Occasion::ClearLinks:
        return QStringLiteral("vor Verknüpfungen löschen");
    case Occasion::Upgrade:
        return QStringLiteral("vor Upgrade");
    }
    return QString();
}

QList<Described> describe(const QString& folder)
{
    QList<Described> described;
    const QDir dir(folder);
    const QList<Entry> entries = list(folder);
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QString path = dir.filePath(it->fileName);
        described.append({*it, QFileInfo(path).size(), transfer::customerCount(path)});
    }
    return described;
}

namespace {

// Makes the backups' folder where there is none; false with the German reason.
bool makeFolder(const QString& folder, QString* error)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (fileops::makePrivateFolder(folder) != 0) {
        *error = QStringLiteral("Der Ordner %1 für die Sicherungskopien kann nicht angelegt "
                                "werden.")
                     .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    fileops::syncFolder(QFileInfo(folder).absolutePath());
    return true;
}

// Makes a backup in the folder through write(path), named after now and the
// occasion, and then removes what the keeping rules no longer hold.
store::Result makeWith(const QString& folder, Occasion occasion, QString* made,
                       const std::function<store::Result(const QString& path)>& write)
{
    if (QString error; !makeFolder(folder, &error))
        return store::Result::failed(0, error);
    const QDateTime now = calendar::now();
    QString path;
    for (int sequence = 1; path.isEmpty() || fileops::existsAny(path); ++sequence)
        path = QDir(folder).filePath(fileName(now, occasion, sequence));
    if (store::Result written = write(path); !written)
        return written;
    prune(folder, now.date());
    if (made)
        *made = path;
    return store::Result::done();
}

} // namespace

store::Result make(const QString& storePath, Occasion occasion, QString* made)
{
    if (storePath.isEmpty())
        return store::Result::done();
    return makeWith(folderOf(storePath), occasion, made, [&](const QString& path) {
        // The program's store was checked when it was opened; another desk's
        // lock is waited for as long as for the program's own writes.
        transfer::BackupOptions options;
        options.waitMs = store::busyTimeoutMs();
        options.checkStore = false;
        return transfer::backupStore(storePath, path, options);
    });
}

QString serverFolder()
{
    const QString data = store::dataFolder();
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("Sicherungen"));
}

store::Result makeOfServer(const QVector<Kundensatz>& customers, Occasion occasion, QString* made,
                           const std::function<QString(const QString& temporary)>& prepare)
{
    const QString folder = serverFolder();
    if (folder.isEmpty())
        return store::Result::failed(
            0, QStringLiteral("Das System nennt keinen Datenordner für die Sicherungskopien."));
    return makeWith(folder, occasion, made, [&](const QString& path) {
        return transfer::writeNewStore(path, customers, prepare);
    });
}

bool madeToday(const QString& storePath)
{
    const QDate today = calendar::today();
    const QList<Entry> entries = list(folderOf(storePath));
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.occasion == Occasion::Daily && e.made.date() == today;
    });
}

store::Result makeDailyIfDue(const QString& storePath)
{
    if (storePath.isEmpty() || madeToday(storePath))
        return store::Result::done();
    return make(storePath, Occasion::Daily);
}

} // namespace autobackup
