#include "core/exchange/transfer.h"

#include "core/csv/csv.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/numbers/numbertext.h"
#include "core/store/busytimeout.h"
#include "core/store/database.h"
#include "core/store/enginetext.h"
#include "core/store/kundensatz.h"
#include "core/store/sqlrow.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <functional>

#include <sqlite3.h>

namespace transfer {
namespace {

// How long the backup and the export wait for a writer's lock.
constexpr int LockWaitMs = 30000;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Checks the file the way the program does at start-up; the connection is
// closed again at once. A writer that holds its lock all the time is waited
// for as long as the copy itself would wait.
bool checkStore(const QString& path, QString* error)
{
    const QString name = QStringLiteral("ravelon-transfer-check");
    const QDeadlineTimer deadline(LockWaitMs);
    bool ok = false;
    {
        QSqlDatabase db;
        store::OpenResult r = store::openStoreFile(path, name, db);
        while (r.status == store::OpenStatus::Locked && !deadline.hasExpired())
            r = store::openStoreFile(path, name, db);
        ok = r.status == store::OpenStatus::Ok;
        if (r.status == store::OpenStatus::Missing)
            *error = messages::text::fileMissing(shown(path));
        else if (r.status == store::OpenStatus::JetFormat)
            *error = QStringLiteral("Die Datei %1 hat das alte Format; \"ravelon-db import\" "
                                    "wandelt sie um.")
                         .arg(shown(path));
        else if (!ok)
            *error = QStringLiteral("Die Datei %1 ist kein brauchbarer Kundenbestand: %2")
                         .arg(shown(path), r.reason);
        db.close();
    }
    if (ok)
        QSqlDatabase::removeDatabase(name);
    return ok;
}

class Connection
{
public:
    Connection(const QString& path, int flags)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (m_rc == SQLITE_OK)
            sqlite3_busy_timeout(m_db, store::busyTimeoutMs());
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_rc == SQLITE_OK; }
    sqlite3* handle() const { return m_db; }
    // The last error in German.
    QString errorText() const
    {
        return m_db ? store::germanEngineText(sqlite3_extended_errcode(m_db),
                                              QString::fromUtf8(sqlite3_errmsg(m_db)))
                    : store::germanEngineText(m_rc, QString::fromUtf8(sqlite3_errstr(m_rc)));
    }

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_ERROR;
};

// The stored value as the engine gives it as text.
QByteArrayView storedText(sqlite3_stmt* stmt, int col)
{
    return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                          sqlite3_column_bytes(stmt, col));
}

// A value of a number column that is no number, kept as it is stored rather
// than bent into one, and written as a text, guarded like every text.
void storedAsText(csv::Writer& csvOut, sqlite3_stmt* stmt, int col)
{
    csvOut.empty(); // the separator; the field follows
    csv::appendField(csvOut.bytes(), csv::Kind::Text, storedText(stmt, col));
}

// Why the export refuses a row whose ID is not a whole number, as the
// program's loader refuses the file: written as 0 it would name another
// customer, or none.
QString idRefusal(const QString& path, sqlite3_stmt* stmt)
{
    const QString value =
        sqlite3_column_type(stmt, kunden::ID) == SQLITE_NULL
            ? QStringLiteral("leer (NULL)")
            : QStringLiteral("\"%1\"").arg(
                  QString::fromUtf8(storedText(stmt, kunden::ID).toByteArray()).left(40));
    return QStringLiteral("Die Kunden der Datei %1 werden nicht ausgegeben: %2 Der Wert ist %3.")
        .arg(shown(path), messages::text::idNotInteger(), value);
}

// The export's writer with the heading line written. Am is written as a
// text: a date the program reads begins with a digit, which the text rule
// leaves alone, and anything else stored there is a text like any other.
csv::Writer exportWriter()
{
    std::vector<csv::Kind> kinds(kunden::FieldCount, csv::Kind::Text);
    for (const int col : {kunden::ID, kunden::Active, kunden::Preis, kunden::Von})
        kinds[size_t(col)] = csv::Kind::Number;
    csv::Writer csvOut(std::move(kinds));
    QStringList names;
    for (int col = 0; col < kunden::FieldCount; ++col)
        names << kunden::columnName(col);
    csvOut.bytes().append(csv::start());
    csvOut.headings(names);
    return csvOut;
}

} // namespace

bool exportCsv(const QString& storePath, QIODevice& out, QString* error)
{
    if (!checkStore(storePath, error))
        return false;
    Connection c(storePath, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = sqlrow::selectAllSql().toUtf8();
    if (!c.isOpen() ||
        sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        *error = messages::text::cannotRead(shown(storePath), c.errorText());
        return false;
    }

    csv::Writer csvOut = exportWriter();
    QByteArray& buffer = csvOut.bytes();
    // The whole text is built before any of it is written, so that the read
    // lock ends with the reading: a slow reader of the output (a pipe into a
    // pager) must not keep the program's saves waiting.
    buffer.reserve(1 << 20);
    QHash<QByteArray, QByteArray> dates; // the few distinct days of a store, converted once each
    bool written = true;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int col = 0; col < kunden::FieldCount; ++col) {
            const int type = sqlite3_column_type(stmt, col);
            if (col == kunden::ID && type != SQLITE_INTEGER) {
                *error = idRefusal(storePath, stmt);
                sqlite3_finalize(stmt);
                return false;
            }
            if (type == SQLITE_NULL) {
                csvOut.empty();
                continue;
            }
            switch (col) {
            case kunden::ID:
            case kunden::Active:
            case kunden::Von:
                if (type == SQLITE_INTEGER)
                    csvOut.field(QByteArray::number(sqlite3_column_int64(stmt, col)));
                else
                    storedAsText(csvOut, stmt, col);
                break;
            case kunden::Preis:
                if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                    csvOut.field(numbertext::fromDouble(sqlite3_column_double(stmt, col)).toUtf8());
                else
                    storedAsText(csvOut, stmt, col);
                break;
            case kunden::Am: {
                const QByteArray iso(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                     sqlite3_column_bytes(stmt, col));
                auto it = dates.constFind(iso);
                if (it == dates.constEnd()) {
                    const QDate d = QDate::fromString(QString::fromUtf8(iso), Qt::ISODate);
                    // not a date the program reads: kept as it is
                    it = dates.insert(iso, d.isValid() ? numbertext::fromDate(d).toUtf8() : iso);
                }
                csvOut.field(QByteArrayView(it.value()));
                break;
            }
            default:
                csvOut.field(storedText(stmt, col));
                break;
            }
        }
        csvOut.endLine();
    }
    const QString readError = c.errorText();
    sqlite3_finalize(stmt);
    if (written && rc == SQLITE_DONE)
        written = out.write(buffer) == buffer.size();
    if (written && rc != SQLITE_DONE) {
        *error = messages::text::cannotRead(shown(storePath), readError);
        return false;
    }
    if (!written) {
        const auto* file = qobject_cast<const QFileDevice*>(&out);
        *error = file && file->error() != QFileDevice::NoError
                     ? QStringLiteral("Die Ausgabe kann nicht geschrieben werden: %1")
                           .arg(fileops::reasonOf(*file))
                     : messages::text::outputNotWritable();
        return false;
    }
    return true;
}

namespace {

std::function<void(CopyStep, const QString&)>& copyStepHook()
{
    static std::function<void(CopyStep, const QString&)> hook;
    return hook;
}

void reach(CopyStep step, const QString& temporary)
{
    if (copyStepHook())
        copyStepHook()(step, temporary);
}

QString noFreeName()
{
    return QStringLiteral("Es gibt keinen freien Namen für die vorläufige Kopie.");
}

// Puts the checked temporary file under its name: on the disk first, then
// renamed without replacing, then the folder's entry flushed. On failure the
// temporary file is removed and *error says why.
bool takeName(const QString& temporary, const QString& path, QString* error,
              const std::function<bool(const QString&)>& refuse)
{
    if (!fileops::syncFile(temporary)) {
        fileops::removeStore(temporary);
        return refuse(
            QStringLiteral("Die Kopie kann nicht auf den Datenträger geschrieben werden."));
    }
    reach(CopyStep::Synced, temporary);
    if (!fileops::renameNoReplace(temporary, path)) {
        const int renameError = errno;
        fileops::removeStore(temporary);
        if (renameError == EEXIST && fileops::refuseExisting(path, error))
            return false; // the name was taken meanwhile
        return refuse(fileops::reasonOf(renameError));
    }
    reach(CopyStep::Named, temporary);
    fileops::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace

qint64 customerCount(const QString& copyPath)
{
    Connection c(copyPath, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    qint64 count = -1;
    if (c.isOpen() &&
        sqlite3_prepare_v2(c.handle(), "SELECT COUNT(*) FROM Kunden", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
}

QString freeTemporaryName(const QString& path)
{
    for (int n = 0; n < 100; ++n) {
        const QString name =
            n == 0 ? path + QStringLiteral(".tmp") : QStringLiteral("%1.%2.tmp").arg(path).arg(n);
        if (!fileops::existsAny(name) && !fileops::existsAny(fileops::journalOf(name)))
            return name;
    }
    return QString();
}

QString reserveTemporary(const QString& path, QString* why)
{
    const QString name = freeTemporaryName(path);
    if (name.isEmpty()) {
        *why = noFreeName();
        return QString();
    }
    if (const int systemError = fileops::createEmpty(name)) {
        *why = fileops::reasonOf(systemError);
        return QString();
    }
    return name;
}

bool copyPages(const QString& storePath, const QString& copyPath, int waitMs, QString* why)
{
    Connection source(storePath, SQLITE_OPEN_READONLY);
    Connection copy(copyPath, SQLITE_OPEN_READWRITE);
    if (!source.isOpen()) {
        *why = source.errorText();
        return false;
    }
    if (!copy.isOpen()) {
        *why = copy.errorText();
        return false;
    }
    // The copy is a file of its own until it is renamed: without a journal
    // and without flushes while it is written; it goes to the disk as a whole
    // before it takes its name.
    sqlite3_exec(copy.handle(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                 nullptr);
    sqlite3_backup* b = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
    if (!b) {
        *why = copy.errorText();
        return false;
    }
    const QDeadlineTimer deadline(waitMs);
    int rc;
    while (store::isLockError(rc = sqlite3_backup_step(b, -1))) {
        if (deadline.hasExpired())
            break;
        sqlite3_sleep(20);
    }
    sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE && sqlite3_errcode(copy.handle()) == SQLITE_OK)
        return true;
    *why = store::isLockError(rc) ? QStringLiteral("Die Datei ist zu lange gesperrt.")
                                  : copy.errorText();
    return false;
}

QString copyDamage(const QString& copyPath)
{
    const QString name = QStringLiteral("ravelon-transfer-copycheck");
    QString damage;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(copyPath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            damage = store::germanEngineText(db.lastError());
        } else if (damage = store::checkFile(db, copyPath); damage.isEmpty()) {
            QSqlQuery q(db);
            QStringList names;
            if (q.exec(QStringLiteral("PRAGMA table_info(Kunden)"))) {
                while (q.next())
                    names << q.value(1).toString();
            }
            if (q.lastError().isValid())
                damage = store::germanEngineText(q.lastError());
            else if (names.join(u',').compare(kunden::columnNames(u","), Qt::CaseInsensitive) != 0)
                damage = QStringLiteral("Die Tabelle Kunden hat die Spalten %1 statt %2.")
                             .arg(names.join(u", "), kunden::columnNames(u", "));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return damage;
}

void setCopyStepHook(std::function<void(CopyStep, const QString&)> hook)
{
    copyStepHook() = std::move(hook);
}

void setCopyWrittenHook(std::function<void(const QString&)> hook)
{
    if (!hook) {
        copyStepHook() = {};
        return;
    }
    copyStepHook() = [hook = std::move(hook)](CopyStep step, const QString& temporary) {
        if (step == CopyStep::Written)
            hook(temporary);
    };
}

bool backupStore(const QString& storePath, const QString& copyPath, QString* error,
                 const BackupOptions& options)
{
    if (options.checkStore && !checkStore(storePath, error))
        return false;
    const auto refuse = [&](const QString& why) {
        *error = QStringLiteral("Die Sicherungskopie %1 kann nicht angelegt werden: %2")
                     .arg(shown(copyPath), why);
        return false;
    };
    if (fileops::refuseExisting(copyPath, error))
        return false;
    QString why;
    const QString temporary = reserveTemporary(copyPath, &why);
    if (temporary.isEmpty())
        return refuse(why);

    bool ok = copyPages(storePath, temporary, options.waitMs, &why);
    if (ok)
        reach(CopyStep::Written, temporary);
    if (ok) {
        const QString damage = copyDamage(temporary);
        ok = damage.isEmpty();
        if (!ok)
            why = QStringLiteral("Die Kopie ist fehlerhaft: %1").arg(damage);
    }
    if (!ok) {
        fileops::removeStore(temporary);
        return refuse(why);
    }
    return takeName(temporary, copyPath, error, refuse);
}

bool writeNewStore(const QString& path, const QVector<Kundensatz>& customers, QString* error,
                   const std::function<QString(const QString&)>& prepare)
{
    if (fileops::refuseExisting(path, error))
        return false;
    const auto refuse = [&](const QString& why) {
        *error = messages::text::cannotCreate(shown(path), why);
        return false;
    };
    const QString temporary = freeTemporaryName(path);
    if (temporary.isEmpty())
        return refuse(noFreeName());
    // The customers in one transaction; a failure removes the file again.
    if (!store::createStoreFile(temporary, customers, error))
        return false;
    QString why = prepare ? prepare(temporary) : QString();
    if (why.isEmpty())
        reach(CopyStep::Written, temporary);
    if (why.isEmpty()) {
        if (const QString damage = copyDamage(temporary); !damage.isEmpty())
            why = QStringLiteral("Die Kopie ist fehlerhaft: %1").arg(damage);
        else if (const qint64 count = customerCount(temporary); count != customers.size())
            why = QStringLiteral("Die Kopie hält %1 statt %2 Kunden.")
                      .arg(count)
                      .arg(customers.size());
    }
    if (!why.isEmpty()) {
        fileops::removeStore(temporary);
        return refuse(why);
    }
    return takeName(temporary, path, error, refuse);
}

QByteArray customersCsv(const QVector<Kundensatz>& rows)
{
    csv::Writer csvOut = exportWriter();
    const auto text = [&csvOut](const QString& t) {
        if (t.isNull())
            csvOut.empty();
        else
            csvOut.field(t);
    };
    for (const Kundensatz& k : rows) {
        csvOut.field(QByteArray::number(k.ID));
        csvOut.field(QByteArray::number(k.Active ? 1 : 0));
        text(k.Anrede);
        text(k.Vorname);
        text(k.Nachname);
        text(k.KundenNummer);
        csvOut.field(numbertext::fromDouble(k.Preis));
        text(k.Bemerkung);
        if (k.Am.isValid())
            csvOut.field(numbertext::fromDate(k.Am));
        else
            csvOut.empty();
        csvOut.field(QByteArray::number(k.Von));
        csvOut.endLine();
    }
    return csvOut.bytes();
}

} // namespace transfer
