#include "core/store/database.h"

#include "core/concurrency/workers.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/store/banktables.h"
#include "core/store/busytimeout.h"
#include "core/store/enginetext.h"
#include "core/store/kundensatz.h"
#include "core/store/ledgertables.h"
#include "core/store/loader.h"
#include "core/store/repository.h"
#include "core/store/rulecheck.h"
#include "core/store/schemaversion.h"
#include "core/store/sqlite.h"
#include "core/store/sqlitebackend.h"
#include "core/store/sqlrow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <utility>

namespace store {
namespace {

const char* const SharedConnection = "ravelon-store";

QString engineText(const QSqlError& e)
{
    return sentence(germanEngineText(e));
}

// Damaged, or Locked when another program's lock kept the engine from reading.
OpenStatus unreadable(const QSqlError& e)
{
    return isLockError(e.nativeErrorCode().toInt()) ? OpenStatus::Locked : OpenStatus::Damaged;
}

OpenResult failed(QSqlDatabase& db, OpenStatus status, const QString& path, const QString& reason)
{
    removeConnection(db);
    return {status, path, reason};
}

// The fields of an SQLite file's header that give its expected size; 0 where
// the header does not say.
struct FileHeader
{
    qint64 pageSize = 0;
    qint64 pageCount = 0;
};

FileHeader headerOf(const QByteArray& head)
{
    FileHeader h;
    if (head.size() < 100)
        return h;
    const auto byte = [&head](int at) { return quint32(quint8(head[at])); };
    const auto big32 = [&byte](int at) {
        return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    const quint32 size = byte(16) << 8 | byte(17);
    h.pageSize = size == 1 ? 65536 : size;
    if (h.pageSize < 512 || (h.pageSize & (h.pageSize - 1)) != 0)
        h.pageSize = 0;
    // The engine trusts the page count only while the change counter matches
    // the "version valid for" number.
    if (big32(24) == big32(92))
        h.pageCount = big32(28);
    return h;
}

// One finding of the engine's check in German. A value that breaks a rule of
// its own table (NOT NULL, CHECK) counts as damage too: the table's checks let
// no program write it, so a changed byte has bent it.
QString findingText(const QString& finding, qint64 pages)
{
    static const QRegularExpression check(QStringLiteral("^CHECK constraint failed in (\\w+)"));
    static const QRegularExpression empty(QStringLiteral("^NULL value in (\\w+)\\.(\\w+)"));
    static const QRegularExpression type(QStringLiteral("value in (\\w+)\\.(\\w+)"));
    const auto page = [pages](const QString& number) {
        return pages > 0 ? QStringLiteral("Seite %1 von %2").arg(number).arg(pages)
                         : QStringLiteral("Seite %1").arg(number);
    };
    static const QRegularExpression neverUsed(QStringLiteral("^Page (\\d+) is never used"));
    static const QRegularExpression twice(QStringLiteral("reference to page (\\d+)"));
    static const QRegularExpression invalid(QStringLiteral("invalid page number (\\d+)"));
    static const QRegularExpression index(QStringLiteral("index (\\S+)"));
    static const QRegularExpression anyPage(QStringLiteral("\\bpage (\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cell(QStringLiteral("\\bcell (\\d+)"));
    QRegularExpressionMatch m;
    if ((m = check.match(finding)).hasMatch())
        return QStringLiteral("ein Wert der Tabelle %1 verletzt eine ihrer Regeln")
            .arg(m.captured(1));
    if ((m = empty.match(finding)).hasMatch())
        return QStringLiteral("die Spalte %2 der Tabelle %1 ist leer, was ihre Regel verbietet")
            .arg(m.captured(1), m.captured(2));
    if ((m = type.match(finding)).hasMatch())
        return QStringLiteral("die Spalte %2 der Tabelle %1 enthält einen Wert falscher Art")
            .arg(m.captured(1), m.captured(2));
    if (finding.contains(QLatin1String("freelist"), Qt::CaseInsensitive))
        return QStringLiteral("die Liste der freien Seiten ist fehlerhaft");
    if ((m = neverUsed.match(finding)).hasMatch())
        return page(m.captured(1)) + QStringLiteral(" gehört zu keiner Tabelle");
    if ((m = twice.match(finding)).hasMatch())
        return page(m.captured(1)) + QStringLiteral(" wird doppelt verwendet");
    if ((m = invalid.match(finding)).hasMatch())
        return QStringLiteral("ein Verweis zeigt auf die Seite %1, die es nicht gibt")
            .arg(m.captured(1));
    if ((m = index.match(finding)).hasMatch())
        return QStringLiteral("der Index %1 passt nicht zur Tabelle").arg(m.captured(1));
    if ((m = anyPage.match(finding)).hasMatch()) {
        const QRegularExpressionMatch c = cell.match(finding);
        return page(m.captured(1)) +
               (c.hasMatch() ? QStringLiteral(" ist fehlerhaft (Eintrag %1)").arg(c.captured(1))
                             : QStringLiteral(" ist fehlerhaft"));
    }
    return QStringLiteral("der Aufbau der Datei ist fehlerhaft");
}

// The findings of the engine's check as German sentences: the first few, and
// how many more there are.
QString describeFindings(const QStringList& findings, qint64 pages)
{
    QStringList texts;
    for (const QString& row : findings) {
        // A row may hold several findings, one a line, after the name of the database.
        for (const QString& finding : row.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (finding.startsWith(QLatin1String("*** in database ")) ||
                finding.startsWith(QLatin1String("database disk image is malformed")))
                continue; // the engine's headings and summary
            const QString text = findingText(finding, pages);
            if (!text.isEmpty() && !texts.contains(text))
                texts << text;
        }
    }
    if (texts.isEmpty())
        return QString();
    constexpr int Shown = 3;
    QString sentence = texts.mid(0, Shown).join(QStringLiteral("; "));
    if (texts.size() > Shown)
        sentence += QStringLiteral(" und %1 weitere Befunde").arg(texts.size() - Shown);
    sentence[0] = sentence[0].toUpper();
    return sentence + QLatin1Char('.');
}

} // namespace

QString findDatenbank(const QString& folder)
{
    const QDir dir(folder);
    const QString exact = dir.filePath(QStringLiteral("daten.mdb"));
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(QLatin1String("daten.mdb"), Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(QStringLiteral("Daten.mdb"));
}

bool isJetFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(19);
    if (head.size() < 19)
        return false;
    const QByteArray sig = head.mid(4, 15);
    return sig == "Standard Jet DB" || sig == "Standard ACE DB";
}

namespace {

// The value of a pragma that holds a number; -1 when it cannot be read.
int pragmaValue(const QSqlDatabase& db, const QString& name)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA %1").arg(name)) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

namespace {

// What the engine's check of the pages found.
struct PageCheck
{
    QStringList findings;
    bool failed = false;
    QSqlError error;
};

// PRAGMA quick_check on db; with apart, the table's rules are left out
// while it runs, since threads of their own test them.
PageCheck checkPages(const QSqlDatabase& db, bool apart)
{
    const int ignoring = apart ? pragmaValue(db, QStringLiteral("ignore_check_constraints")) : -1;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (ignoring == 0)
        q.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
    PageCheck checked;
    checked.failed = !q.exec(QStringLiteral("PRAGMA quick_check"));
    if (!checked.failed) {
        while (q.next())
            checked.findings << q.value(0).toString();
        checked.failed = q.lastError().isValid();
    }
    checked.error = q.lastError();
    q.finish();
    if (ignoring == 0)
        q.exec(QStringLiteral("PRAGMA ignore_check_constraints = 0"));
    return checked;
}

// The German reason for a damaged file: a file shorter than its header says,
// else the findings, else what failed.
QString damageText(const QString& path, const QStringList& findings, bool failed)
{
    QByteArray head;
    fileops::readStart(path, 100, &head);
    const FileHeader header = headerOf(head);
    const qint64 size = QFileInfo(path).size();
    const QString damaged = germanEngineText(SQLITE_CORRUPT, QString());
    if (header.pageSize > 0 && header.pageCount > 0 && size < header.pageCount * header.pageSize)
        return damaged + QLatin1Char(' ') +
               QStringLiteral("Die Datei ist abgeschnitten: Sie hat %1 Bytes, ihr Kopf nennt %2 "
                              "Seiten zu %3 Bytes.")
                   .arg(size)
                   .arg(header.pageCount)
                   .arg(header.pageSize);
    qint64 pages = header.pageCount;
    if (pages <= 0 && header.pageSize > 0)
        pages = (size + header.pageSize - 1) / header.pageSize;
    const QString described = describeFindings(findings, pages);
    if (!described.isEmpty())
        return damaged + QLatin1Char(' ') + described;
    return damaged + QLatin1Char(' ') +
           (failed ? QStringLiteral("Das Verzeichnis der Tabellen auf Seite 1 kann nicht gelesen "
                                    "werden.")
                   : QStringLiteral("Die Prüfung meldet einen Fehler."));
}

} // namespace

Result checkFile(const QSqlDatabase& db, const QString& path)
{
    // The rows against their tables' rules are read by threads of their own,
    // while this connection checks the pages with the rules left out; the
    // two together are what quick_check with the rules finds, in its order.
    // The check could not run (a lock, a read error) when the engine failed
    // with another code than damage.
    const auto isDamage = [](int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; };
    RuleCheck rules(db, path, busyTimeoutMs());
    if (!rules.running()) {
        // Nothing to wait for: the tables could not be read, or have no rows to test.
        const RuleFindings& planned = rules.result();
        const int code = planned.errorCode & 0xff;
        if (planned.errorCode != 0 && !isDamage(code))
            return Result::failed(code,
                                  sentence(germanEngineText(planned.errorCode, planned.errorText)));
    }
    PageCheck pages = checkPages(db, rules.apart());
    QStringList& findings = pages.findings;
    bool failed = pages.failed;
    int code = pages.error.nativeErrorCode().toInt() & 0xff;
    QString reason = engineText(pages.error); // the engine's error in German
    // The two joined: the rules' findings follow the pages'.
    const RuleFindings& broken = rules.result();
    if (!failed && findings == QStringList{QStringLiteral("ok")}) {
        if (broken.errorCode != 0) {
            failed = true;
            findings.clear();
            code = broken.errorCode & 0xff;
            reason = sentence(germanEngineText(broken.errorCode, broken.errorText));
        } else if (broken.findings.isEmpty()) {
            return Result::done();
        } else {
            findings = broken.findings;
        }
    } else if (!failed) {
        findings += broken.findings;
    }
    if (failed && !isDamage(code) && findings.isEmpty())
        return Result::failed(code, reason);
    return Result::failed(SQLITE_CORRUPT, damageText(path, findings, failed));
}

namespace {

// What the file's first bytes say before the engine reads it: Ok when it may
// be a store.
OpenResult lookAtFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {OpenStatus::Missing, path, QStringLiteral("Die Datei fehlt.")};
    if (!info.isFile())
        return {OpenStatus::NotDatabase, path, QStringLiteral("Es ist keine Datei.")};
    QByteArray head;
    if (const int systemError = fileops::readStart(path, 100, &head))
        return {OpenStatus::Damaged, path, fileops::reasonOf(systemError)};
    if (isJetFile(path))
        return {OpenStatus::JetFormat, path,
                QStringLiteral("Die Datei hat das alte Format (Jet).")};
    if (head.isEmpty())
        return {OpenStatus::NotDatabase, path, QStringLiteral("Die Datei ist leer.")};
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return {OpenStatus::NotDatabase, path,
                QStringLiteral("Die Datei ist keine SQLite-Datenbank.")};
    if (head.size() < 100)
        return {OpenStatus::Damaged, path, QStringLiteral("Der Dateikopf ist unvollständig.")};
    return {OpenStatus::Ok, path, QString()};
}

// The connect option that waits busyMs for other programs' locks.
// A connection of that name to the file, waiting busyMs for other programs'
// locks; false when the engine cannot open it (db.lastError() says why).
QString busyOption(int busyMs)
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs);
}

bool connectTo(const QString& path, const QString& connectionName, int busyMs, QSqlDatabase& db)
{
    return addConnection(connectionName, path, busyOption(busyMs), db);
}

// Ok when the file has the table Kunden with its columns; otherwise why not.
OpenResult readColumns(const QSqlDatabase& db, const QString& path)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(Kunden)")))
        return {unreadable(q.lastError()), path, engineText(q.lastError())};
    QStringList names;
    while (q.next())
        names << q.value(1).toString();
    if (q.lastError().isValid())
        return {unreadable(q.lastError()), path, engineText(q.lastError())};
    if (names.isEmpty())
        return {OpenStatus::NoKundenTable, path, QStringLiteral("Es gibt keine Tabelle Kunden.")};
    if (names.size() != kunden::FieldCount)
        return {OpenStatus::NoKundenTable, path,
                QStringLiteral("Die Tabelle Kunden hat %1 statt %2 Spalten.")
                    .arg(names.size())
                    .arg(kunden::FieldCount)};
    for (int i = 0; i < kunden::FieldCount; ++i) {
        if (names[i].compare(kunden::columnName(i), Qt::CaseInsensitive) != 0)
            return {OpenStatus::NoKundenTable, path,
                    QStringLiteral("Spalte %1 der Tabelle Kunden heißt \"%2\" statt \"%3\".")
                        .arg(i)
                        .arg(names[i], kunden::columnName(i))};
    }
    return {OpenStatus::Ok, path, QString()};
}

// Ok when the file has the table Kunden with its columns and a schema
// version the program knows; otherwise why not.
OpenResult readTable(const QSqlDatabase& db, const QString& path)
{
    OpenResult columns = readColumns(db, path);
    if (columns.status != OpenStatus::Ok)
        return columns;
    int version = 0;
    if (const Result read = readSchemaVersion(db, &version); !read)
        return {isLockError(read.error.number) ? OpenStatus::Locked : OpenStatus::NoKundenTable,
                path, read.error.description};
    if (version > schema::Current)
        return {OpenStatus::Newer, path, schema::newerText(QStringLiteral("Sie"), version)};
    return columns;
}

bool inWalMode(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
           q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

// The journal of a usable file: a file left in WAL mode would put -wal files
// beside it; the rollback journal is switched on only when the file is usable.
void settleJournal(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (inWalMode(db))
        q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    q.finish();
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    q.finish();
}

} // namespace

OpenResult lookAtStoreFile(const QString& path)
{
    return lookAtFile(path);
}

struct FileCheck::Running
{
    // On the worker: everything it touches is its own until the wait.
    void run(const QString& path, int busyMs)
    {
        ScopedDatabase db(QStringLiteral("ravelon-check"));
        if (!db.open(path, busyOption(busyMs))) {
            result = {OpenStatus::Damaged, path, engineText(db.db().lastError())};
            return;
        }
        if (const Result checked = checkFile(db.db(), path); !checked)
            result = {isLockError(checked.error.number) ? OpenStatus::Locked : OpenStatus::Damaged,
                      path, checked.error.description};
    }

    OpenResult result;
    concurrency::Workers worker; // last: it is waited for before the rest goes
};

FileCheck::FileCheck() = default;
FileCheck::~FileCheck() = default;

void FileCheck::start(const QString& path)
{
    m_running = std::make_unique<Running>();
    m_running->worker.start(1, [running = m_running.get(), path, busyMs = busyTimeoutMs()] {
        running->run(path, busyMs);
    });
}

const OpenResult& FileCheck::result()
{
    static const OpenResult whole;
    if (!m_running)
        return whole;
    m_running->worker.wait();
    return m_running->result;
}

namespace {

// The checks of openStoreFile on the open connection db.
OpenResult checkOpened(QSqlDatabase& db, const QString& path)
{
    // One read transaction for the check and the table's columns: the lock is
    // taken once, so that a program writing all the time cannot shut this
    // reader out between the two, and both see the same state.
    const bool reading = db.transaction();
    // The engine's own check of every page before anything else reads the
    // file: a damaged file must not open with part of its customers.
    if (const Result checked = checkFile(db, path); !checked)
        return {isLockError(checked.error.number) ? OpenStatus::Locked : OpenStatus::Damaged, path,
                checked.error.description};
    const OpenResult columns = readTable(db, path);
    if (columns.status != OpenStatus::Ok)
        return columns;
    if (reading)
        db.commit();
    settleJournal(db);
    return {OpenStatus::Ok, path, QString()};
}

} // namespace

OpenResult openStoreFile(const QString& path, const QString& connectionName, QSqlDatabase& db)
{
    const OpenResult looked = lookAtFile(path);
    if (looked.status != OpenStatus::Ok)
        return looked;
    if (!connectTo(path, connectionName, busyTimeoutMs(), db))
        return failed(db, OpenStatus::Damaged, path, engineText(db.lastError()));
    const OpenResult checked = checkOpened(db, path);
    if (checked.status != OpenStatus::Ok)
        return failed(db, checked.status, path, checked.reason);
    return checked;
}

OpenResult openStoreFile(const QString& path, ScopedDatabase& db)
{
    const OpenResult looked = lookAtFile(path);
    if (looked.status != OpenStatus::Ok)
        return looked;
    if (!db.open(path, busyOption(busyTimeoutMs())))
        return {OpenStatus::Damaged, path, engineText(db.db().lastError())};
    const OpenResult checked = checkOpened(db.db(), path);
    if (checked.status != OpenStatus::Ok)
        db.db().close();
    return checked;
}

OpenResult openStoreFile(const QString& path, ScopedDatabase& db, FileCheck& check)
{
    const OpenResult looked = lookAtFile(path);
    if (looked.status != OpenStatus::Ok)
        return looked;
    if (!db.open(path, busyOption(busyTimeoutMs())))
        return {OpenStatus::Damaged, path, engineText(db.db().lastError())};
    if (inWalMode(db.db())) {
        const OpenResult checked = checkOpened(db.db(), path);
        if (checked.status != OpenStatus::Ok)
            db.db().close();
        return checked;
    }
    check.start(path);
    const bool reading = db.db().transaction();
    const OpenResult columns = readTable(db.db(), path);
    if (reading)
        db.db().commit();
    if (columns.status != OpenStatus::Ok) {
        const OpenResult checked = check.result();
        db.db().close();
        return checked.status != OpenStatus::Ok ? checked : columns;
    }
    settleJournal(db.db());
    return columns;
}

QString schemaSql()
{
    return kunden::createTableSql(kunden::Engine::File);
}

QStringList schemaStatements()
{
    return QStringList{schemaSql()} + ledger::createStatements(kunden::Engine::File) +
           bank::createStatements(kunden::Engine::File) +
           schema::setCurrentStatements();
}

QString vonIndexSql()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS KundenVon ON Kunden (Von)");
}

Result readSchemaVersion(const QSqlDatabase& db, int* version)
{
    const auto failedWith = [](const QSqlError& e) {
        return Result::failed(e.nativeErrorCode().toInt(), engineText(e));
    };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                             "name = ? COLLATE NOCASE"));
    q.addBindValue(QLatin1String(schema::TableName));
    if (!q.exec() || !q.next())
        return failedWith(q.lastError());
    const bool present = q.value(0).toInt() > 0;
    q.finish();
    if (!present) {
        *version = schema::Unversioned;
        return Result::done();
    }
    if (!q.exec(schema::readSql()) || !q.next())
        return failedWith(q.lastError());
    const Result held =
        schema::versionOf(q.isNull(0), q.value(0).toLongLong(), q.value(1).toLongLong(), version);
    q.finish();
    return held;
}

Result createStoreFile(const QString& path)
{
    if (const Result free = refuseExisting(path); !free)
        return free;
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists())
        return Result::failed(
            0, messages::text::folderMissing(QDir::toNativeSeparators(folder.path())));
    // Made empty first, for the owner alone and exclusively: SQLite takes an
    // empty file as an empty database.
    if (const int systemError = fileops::createEmpty(path))
        return Result::failed(0, messages::text::cannotCreate(QDir::toNativeSeparators(path),
                                                              fileops::reasonOf(systemError)));
    Result made;
    {
        ScopedDatabase file(QStringLiteral("ravelon-create"));
        QSqlDatabase& db = file.db();
        if (file.open(path)) {
            // One transaction: the file holds the whole schema or nothing.
            QSqlQuery q(db);
            QSqlError failure;
            if (!db.transaction())
                failure = db.lastError();
            for (const QString& statement : schemaStatements()) {
                if (!failure.isValid() && !q.exec(statement))
                    failure = q.lastError();
            }
            q.finish();
            if (!failure.isValid() && !db.commit())
                failure = db.lastError();
            if (failure.isValid())
                made =
                    Result::failed(0, messages::text::cannotCreate(QDir::toNativeSeparators(path),
                                                                   germanEngineText(failure)));
        } else {
            made =
                Result::failed(0, messages::text::cannotCreate(QDir::toNativeSeparators(path),
                                                               germanEngineText(db.lastError())));
        }
    }
    if (!made)
        QFile::remove(path);
    return made;
}

Result createStoreFile(const QString& path, const QVector<Kundensatz>& customers)
{
    if (Result made = createStoreFile(path); !made)
        return made;
    bool ok = false;
    QString failure;
    {
        ScopedDatabase file(QStringLiteral("ravelon-fill"));
        QSqlDatabase& db = file.db();
        if (!file.open(path)) {
            failure = germanEngineText(db.lastError());
        } else {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            if (!db.transaction()) {
                failure = germanEngineText(db.lastError());
            } else {
                ok = q.prepare(sqlrow::insertSql());
                for (qsizetype i = 0; ok && i < customers.size(); ++i) {
                    const QVariantList values = sqlrow::values(customers[i]);
                    for (int column = 0; column < values.size(); ++column)
                        q.bindValue(column, values[column]);
                    if (!q.exec()) {
                        failure = QStringLiteral("ID %1: %2")
                                      .arg(customers[i].ID)
                                      .arg(germanEngineText(q.lastError()));
                        ok = false;
                    }
                }
                q.finish();
                if (ok && !db.commit()) {
                    failure = germanEngineText(db.lastError());
                    ok = false;
                }
                if (!ok)
                    db.rollback();
            }
        }
    }
    if (ok)
        return Result::done();
    fileops::removeStore(path);
    return Result::failed(0, QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2")
                                 .arg(QDir::toNativeSeparators(path), failure));
}

Result refuseExisting(const QString& path)
{
    if (!fileops::existsAny(path))
        return Result::done();
    return Result::failed(0, messages::text::fileExists(QDir::toNativeSeparators(path)));
}

} // namespace store

store::OpenResult OpenDatenbank(const QString& folder)
{
    using namespace store;
    repository().close();
    const QString path = findDatenbank(folder);
    const OpenResult looked = lookAtFile(path);
    if (looked.status != OpenStatus::Ok)
        return looked;
    const QString connection = QString::fromLatin1(SharedConnection);
    QSqlDatabase db;
    if (!connectTo(path, connection, busyTimeoutMs(), db))
        return failed(db, OpenStatus::Damaged, path, engineText(db.lastError()));

    // The engine's check of every page runs beside the reading of the table.
    // It decides as if it had run first: a damaged file is refused for its
    // damage whatever the reading met, and opens with none of its customers.
    FileCheck check;
    check.start(path);
    const OpenResult columns = readTable(db, path);
    if (columns.status != OpenStatus::Ok) {
        const OpenResult& checked = check.result();
        return checked.status != OpenStatus::Ok ? failed(db, checked.status, path, checked.reason)
                                                : failed(db, columns.status, path, columns.reason);
    }
    auto backend = std::make_unique<SqliteBackend>(db);
    QVector<Kundensatz> rows;
    LoadDetail detail;
    const Result loaded = backend->loadAll(rows, detail);
    // The rows read count only when the check finds the file whole, and the
    // journal is settled only then, so that a damaged file stays as it is.
    if (const OpenResult& checked = check.result(); checked.status != OpenStatus::Ok) {
        db = QSqlDatabase(); // the back end is to hold the connection's last copy
        return checked;
    }
    settleJournal(db);
    db = QSqlDatabase();
    if (!loaded) {
        // Values the table cannot stand for make the table unusable; anything
        // else the engine reports while reading means a damaged file.
        const OpenStatus status = loaded.error.number == ConversionError ? OpenStatus::NoKundenTable
                                                                         : OpenStatus::Damaged;
        return {status, path, sentence(loaded.error.description)};
    }
    repository().attach(std::move(backend), std::move(rows), std::move(detail));
    return {OpenStatus::Ok, path, QString()};
}

QString openFailureText(const store::OpenResult& result)
{
    using store::OpenStatus;
    const QString file = QDir::toNativeSeparators(result.path);
    switch (result.status) {
    case OpenStatus::Ok:
        return QString();
    case OpenStatus::Missing:
        return QStringLiteral("Konnte Datei Daten.mdb nicht finden ! Programm wird beendet !");
    case OpenStatus::JetFormat:
        return QStringLiteral("Die Datei %1 hat das alte Format und muss erst umgewandelt "
                              "werden ! Programm wird beendet !")
            .arg(file);
    case OpenStatus::NotDatabase:
        return QStringLiteral("Die Datei %1 ist keine Datenbank: %2 Programm wird beendet !")
            .arg(file, result.reason);
    case OpenStatus::Damaged:
    case OpenStatus::Locked:
        return QStringLiteral("Die Datei %1 ist beschädigt oder kann nicht gelesen werden: %2 "
                              "Programm wird beendet !")
            .arg(file, result.reason);
    case OpenStatus::NoKundenTable:
        return QStringLiteral("Die Datei %1 enthält keine brauchbare Tabelle Kunden: %2 "
                              "Programm wird beendet !")
            .arg(file, result.reason);
    case OpenStatus::ServerFailed:
        return result.reason + QStringLiteral(" Programm wird beendet !");
    case OpenStatus::Newer:
        return QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2 Programm wird beendet !")
            .arg(file, result.reason);
    }
    return QString();
}
