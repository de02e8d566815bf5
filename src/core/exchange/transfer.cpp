#include "core/exchange/transfer.h"

#include "core/csv/csv.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/numbers/numbertext.h"
#include "core/store/database.h"
#include "core/store/enginetext.h"
#include "core/store/kundensatz.h"
#include "core/store/sqlite.h"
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
    const QDeadlineTimer deadline(LockWaitMs);
    store::ScopedDatabase db(QStringLiteral("ravelon-transfer-check"));
    store::OpenResult r = store::openStoreFile(path, db);
    while (r.status == store::OpenStatus::Locked && !deadline.hasExpired())
        r = store::openStoreFile(path, db);
    const bool ok = r.status == store::OpenStatus::Ok;
    if (r.status == store::OpenStatus::Missing)
        *error = messages::text::fileMissing(shown(path));
    else if (r.status == store::OpenStatus::JetFormat)
        *error = QStringLiteral("Die Datei %1 hat das alte Format; \"ravelon-db import\" "
                                "wandelt sie um.")
                     .arg(shown(path));
    else if (!ok)
        *error = QStringLiteral("Die Datei %1 ist kein brauchbarer Kundenbestand: %2")
                     .arg(shown(path), r.reason);
    return ok;
}

// A value of a number column that is no number, kept as it is stored rather
// than bent into one, and written as a text, guarded like every text.
void storedAsText(csv::Writer& csvOut, const sqlite::Statement& stmt, int col)
{
    csvOut.empty(); // the separator; the field follows
    csv::appendField(csvOut.bytes(), csv::Kind::Text, stmt.text(col));
}

// Why the export refuses a row whose ID is not a whole number, as the
// program's loader refuses the file: written as 0 it would name another
// customer, or none.
QString idRefusal(const QString& path, const sqlite::Statement& stmt)
{
    const QString value =
        sqlite3_column_type(stmt.get(), kunden::ID) == SQLITE_NULL
            ? QStringLiteral("leer (NULL)")
            : QStringLiteral("\"%1\"").arg(
                  QString::fromUtf8(stmt.text(kunden::ID).toByteArray()).left(40));
    return QStringLiteral("Die Kunden der Datei %1 werden nicht ausgegeben: %2 Der Wert ist %3.")
        .arg(shown(path), messages::text::idNotInteger(), value);
}

// Whether the CSV writes a column of this kind as a number.
bool isNumber(kunden::Kind kind)
{
    return kind != kunden::Kind::Text && kind != kunden::Kind::Date;
}

// The export's writer with the heading line written. Am is written as a
// text: a date the program reads begins with a digit, which the text rule
// leaves alone, and anything else stored there is a text like any other.
csv::Writer exportWriter()
{
    std::vector<csv::Kind> kinds;
    for (int col = 0; col < kunden::FieldCount; ++col)
        kinds.push_back(isNumber(kunden::column(col).kind) ? csv::Kind::Number : csv::Kind::Text);
    csv::Writer csvOut(std::move(kinds));
    QStringList names;
    for (int col = 0; col < kunden::FieldCount; ++col)
        names << kunden::columnName(col);
    csvOut.bytes().append(csv::start());
    csvOut.headings(names);
    return csvOut;
}

// One stored value of a row as the CSV writes its column's kind. A date the
// program reads is converted once for each distinct day, kept in dates.
void writeValue(csv::Writer& csvOut, const sqlite::Statement& stmt, int col,
                QHash<QByteArray, QByteArray>& dates)
{
    const int type = sqlite3_column_type(stmt.get(), col);
    if (type == SQLITE_NULL) {
        csvOut.empty();
        return;
    }
    switch (kunden::column(col).kind) {
    case kunden::Kind::Key:
    case kunden::Kind::Flag:
    case kunden::Kind::Reference:
        if (type == SQLITE_INTEGER)
            csvOut.field(QByteArray::number(stmt.integer(col)));
        else
            storedAsText(csvOut, stmt, col);
        break;
    case kunden::Kind::Number:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            csvOut.field(numbertext::fromDouble(sqlite3_column_double(stmt.get(), col)).toUtf8());
        else
            storedAsText(csvOut, stmt, col);
        break;
    case kunden::Kind::Date: {
        const QByteArray iso = stmt.text(col).toByteArray();
        auto it = dates.constFind(iso);
        if (it == dates.constEnd()) {
            const QDate d = QDate::fromString(QString::fromUtf8(iso), Qt::ISODate);
            // not a date the program reads: kept as it is
            it = dates.insert(iso, d.isValid() ? numbertext::fromDate(d).toUtf8() : iso);
        }
        csvOut.field(QByteArrayView(it.value()));
        break;
    }
    case kunden::Kind::Text:
        csvOut.field(stmt.text(col));
        break;
    }
}

// Steps through every row into the writer: the engine's last step
// (SQLITE_DONE when every row was read), or SQLITE_ROW, with *error set, at a
// row whose ID is no whole number.
int readRows(const QString& storePath, sqlite::Statement& stmt, csv::Writer& csvOut, QString* error)
{
    QHash<QByteArray, QByteArray> dates; // the few distinct days of a store, converted once each
    int rc;
    while ((rc = stmt.step()) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt.get(), kunden::ID) != SQLITE_INTEGER) {
            *error = idRefusal(storePath, stmt);
            return rc;
        }
        for (int col = 0; col < kunden::FieldCount; ++col)
            writeValue(csvOut, stmt, col, dates);
        csvOut.endLine();
    }
    return rc;
}

// Why the output could not be written.
QString outputError(const QIODevice& out)
{
    const auto* file = qobject_cast<const QFileDevice*>(&out);
    return file && file->error() != QFileDevice::NoError
               ? QStringLiteral("Die Ausgabe kann nicht geschrieben werden: %1")
                     .arg(fileops::reasonOf(*file))
               : messages::text::outputNotWritable();
}

// The export, failing with *error.
bool exportTo(const QString& storePath, QIODevice& out, QString* error)
{
    if (!checkStore(storePath, error))
        return false;
    sqlite::Connection c(storePath, SQLITE_OPEN_READONLY);
    sqlite::Statement stmt;
    if (c.isOpen())
        stmt = sqlite::Statement(c.handle(), sqlrow::selectAllSql().toUtf8());
    if (!stmt.isValid()) {
        *error = messages::text::cannotRead(shown(storePath), c.errorText());
        return false;
    }

    csv::Writer csvOut = exportWriter();
    // The whole text is built before any of it is written, so that the read
    // lock ends with the reading: a slow reader of the output (a pipe into a
    // pager) must not keep the program's saves waiting.
    csvOut.bytes().reserve(1 << 20);
    const int rc = readRows(storePath, stmt, csvOut, error);
    if (rc == SQLITE_ROW)
        return false; // refused
    const QString readError = c.errorText();
    stmt = sqlite::Statement();
    if (rc != SQLITE_DONE) {
        *error = messages::text::cannotRead(shown(storePath), readError);
        return false;
    }
    if (out.write(csvOut.bytes()) != csvOut.bytes().size()) {
        *error = outputError(out);
        return false;
    }
    return true;
}

// A failure whose German description is why.
store::Result refused(const QString& why)
{
    return store::Result::failed(0, why);
}

} // namespace

store::Result exportCsv(const QString& storePath, QIODevice& out)
{
    QString error;
    return exportTo(storePath, out, &error) ? store::Result::done() : refused(error);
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
        if (renameError == EEXIST) {
            if (const store::Result free = store::refuseExisting(path); !free) {
                *error = free.error.description;
                return false; // the name was taken meanwhile
            }
        }
        return refuse(fileops::reasonOf(renameError));
    }
    reach(CopyStep::Named, temporary);
    fileops::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace

qint64 customerCount(const QString& copyPath)
{
    sqlite::Connection c(copyPath, SQLITE_OPEN_READONLY);
    if (!c.isOpen())
        return -1;
    sqlite::Statement stmt(c.handle(), "SELECT COUNT(*) FROM Kunden");
    return stmt.step() == SQLITE_ROW ? stmt.integer(0) : -1;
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

store::Result reserveTemporary(const QString& path, QString* temporary)
{
    temporary->clear();
    const QString name = freeTemporaryName(path);
    if (name.isEmpty())
        return store::Result::failed(0, noFreeName());
    if (const int systemError = fileops::createEmpty(name))
        return store::Result::failed(0, fileops::reasonOf(systemError));
    *temporary = name;
    return store::Result::done();
}

store::Result copyPages(const QString& storePath, const QString& copyPath, int waitMs)
{
    sqlite::Connection source(storePath, SQLITE_OPEN_READONLY);
    sqlite::Connection copy(copyPath, SQLITE_OPEN_READWRITE);
    if (!source.isOpen())
        return store::Result::failed(source.error());
    if (!copy.isOpen())
        return store::Result::failed(copy.error());
    // The copy is a file of its own until it is renamed: without a journal
    // and without flushes while it is written; it goes to the disk as a whole
    // before it takes its name.
    copy.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    sqlite3_backup* b = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
    if (!b)
        return store::Result::failed(copy.error());
    const QDeadlineTimer deadline(waitMs);
    int rc;
    while (store::isLockError(rc = sqlite3_backup_step(b, -1))) {
        if (deadline.hasExpired())
            break;
        sqlite3_sleep(20);
    }
    sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE && sqlite3_errcode(copy.handle()) == SQLITE_OK)
        return store::Result::done();
    if (store::isLockError(rc))
        return store::Result::failed(rc, QStringLiteral("Die Datei ist zu lange gesperrt."));
    return store::Result::failed(copy.error());
}

namespace {

// What copyDamage finds; empty when the file passes.
QString damageOf(const QString& copyPath)
{
    store::ScopedDatabase file(QStringLiteral("ravelon-transfer-copycheck"));
    QSqlDatabase& db = file.db();
    if (!file.open(copyPath, QStringLiteral("QSQLITE_OPEN_READONLY")))
        return store::germanEngineText(db.lastError());
    if (const store::Result checked = store::checkFile(db, copyPath); !checked)
        return checked.error.description;
    QSqlQuery q(db);
    QStringList names;
    if (q.exec(QStringLiteral("PRAGMA table_info(Kunden)"))) {
        while (q.next())
            names << q.value(1).toString();
    }
    if (q.lastError().isValid())
        return store::germanEngineText(q.lastError());
    if (names.join(u',').compare(kunden::columnNames(u","), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Die Tabelle Kunden hat die Spalten %1 statt %2.")
            .arg(names.join(u", "), kunden::columnNames(u", "));
    return QString();
}

} // namespace

store::Result copyDamage(const QString& copyPath)
{
    QString damage = damageOf(copyPath);
    return damage.isEmpty() ? store::Result::done() : refused(damage);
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

namespace {

// The backup and the new store file, failing with *error.
bool backUp(const QString& storePath, const QString& copyPath, QString* error,
            const BackupOptions& options)
{
    if (options.checkStore && !checkStore(storePath, error))
        return false;
    const auto refuse = [&](const QString& why) {
        *error = QStringLiteral("Die Sicherungskopie %1 kann nicht angelegt werden: %2")
                     .arg(shown(copyPath), why);
        return false;
    };
    if (const store::Result free = store::refuseExisting(copyPath); !free) {
        *error = free.error.description;
        return false;
    }
    QString temporary;
    if (const store::Result reserved = reserveTemporary(copyPath, &temporary); !reserved)
        return refuse(reserved.error.description);
    QString why;

    const store::Result copied = copyPages(storePath, temporary, options.waitMs);
    bool ok = copied.ok();
    if (ok)
        reach(CopyStep::Written, temporary);
    else
        why = copied.error.description;
    if (ok) {
        const QString damage = damageOf(temporary);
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

bool writeStore(const QString& path, const QVector<Kundensatz>& customers, QString* error,
                const std::function<QString(const QString&)>& prepare)
{
    if (const store::Result free = store::refuseExisting(path); !free) {
        *error = free.error.description;
        return false;
    }
    const auto refuse = [&](const QString& why) {
        *error = messages::text::cannotCreate(shown(path), why);
        return false;
    };
    const QString temporary = freeTemporaryName(path);
    if (temporary.isEmpty())
        return refuse(noFreeName());
    // The customers in one transaction; a failure removes the file again.
    if (const store::Result made = store::createStoreFile(temporary, customers); !made) {
        *error = made.error.description;
        return false;
    }
    QString why = prepare ? prepare(temporary) : QString();
    if (why.isEmpty())
        reach(CopyStep::Written, temporary);
    if (why.isEmpty()) {
        if (const QString damage = damageOf(temporary); !damage.isEmpty())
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

} // namespace

store::Result backupStore(const QString& storePath, const QString& copyPath,
                          const BackupOptions& options)
{
    QString error;
    return backUp(storePath, copyPath, &error, options) ? store::Result::done() : refused(error);
}

store::Result writeNewStore(const QString& path, const QVector<Kundensatz>& customers,
                            const std::function<QString(const QString&)>& prepare)
{
    QString error;
    return writeStore(path, customers, &error, prepare) ? store::Result::done() : refused(error);
}

QByteArray customersCsv(const QVector<Kundensatz>& rows)
{
    csv::Writer csvOut = exportWriter();
    for (const Kundensatz& k : rows) {
        for (int col = 0; col < kunden::FieldCount; ++col) {
            switch (kunden::column(col).kind) {
            case kunden::Kind::Key:
            case kunden::Kind::Reference:
                csvOut.field(QByteArray::number(kunden::fieldOf<qint32>(k, col)));
                break;
            case kunden::Kind::Flag:
                csvOut.field(QByteArray::number(kunden::fieldOf<bool>(k, col) ? 1 : 0));
                break;
            case kunden::Kind::Number:
                csvOut.field(numbertext::fromDouble(kunden::fieldOf<double>(k, col)));
                break;
            case kunden::Kind::Date:
                if (const QDate& d = kunden::fieldOf<QDate>(k, col); d.isValid())
                    csvOut.field(numbertext::fromDate(d));
                else
                    csvOut.empty();
                break;
            case kunden::Kind::Text:
                if (const QString& t = kunden::fieldOf<QString>(k, col); t.isNull())
                    csvOut.empty();
                else
                    csvOut.field(t);
                break;
            }
        }
        csvOut.endLine();
    }
    return csvOut.bytes();
}

} // namespace transfer
