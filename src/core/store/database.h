#pragma once

#include "core/store/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

struct Kundensatz;

namespace store {

class ScopedDatabase;

enum class OpenStatus
{
    Ok,
    Missing,
    NotDatabase,
    Damaged,
    Locked, // another program held its lock longer than the busy timeout
    NoKundenTable,
    JetFormat,
    // The server could not be used; reason is the whole German sentence.
    ServerFailed,
    // The store has a schema newer than the program's.
    Newer
};

struct OpenResult
{
    OpenStatus status = OpenStatus::Ok;
    QString path;   // the file that was looked at (the expected path when missing)
    QString reason; // German, for the stop message
    // A server that could not be reached (it is down, starting, shutting
    // down, full, or the network does not get there), as opposed to one that
    // refused: trying again later may help.
    bool unreachable = false;
};

// Looks up "daten.mdb" in the folder without regard to case; an exact match
// wins. Returns the path the file has or would have.
QString findDatenbank(const QString& folder);

// True when the file carries the signature of the old Jet/ACE format.
bool isJetFile(const QString& path);

// Runs the engine's own check of every page of the file (PRAGMA quick_check)
// on an open connection to it, while threads of their own test the rows
// against their tables' rules (RuleCheck). Done when the file is whole;
// otherwise failed with the German reason for the stop message, saying what
// is damaged, and the engine's code as the error's number: isLockError tells
// whether another program's lock kept the check from running.
Result checkFile(const QSqlDatabase& db, const QString& path);

// What the file's first bytes say before it is opened: Missing, NotDatabase
// (no file, empty, no SQLite database), JetFormat, Damaged (unreadable, a
// short header) or Ok. Reads the start of the file only.
OpenResult lookAtStoreFile(const QString& path);

// Checks and opens a store file as a connection of its own, without writing
// anything. The connection name must be unused; on failure it is removed.
OpenResult openStoreFile(const QString& path, const QString& connectionName, QSqlDatabase& db);
// The same on a scoped connection, which is closed again on failure.
OpenResult openStoreFile(const QString& path, ScopedDatabase& db);

// The engine's check of every page of a store file (checkFile) on a
// connection of its own, made, used and removed in a thread of its own from
// start on, so that the caller reads the file meanwhile on its connection.
// The caller's connection must stay open until the result is in: the
// check's connection is then never the last one to close, which in WAL mode
// would write the file. Ok without a start.
class FileCheck
{
public:
    FileCheck();
    ~FileCheck();
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

    void start(const QString& path);
    // Waits for the check; Ok when the file is whole, otherwise the refusal
    // that the check before everything else gives.
    const OpenResult& result();

private:
    struct Running;
    std::unique_ptr<Running> m_running;
};

// openStoreFile with the check of every page left to check, which runs
// beside whatever the caller reads next: nothing read counts until its
// result is Ok. A file in WAL mode is checked at once, since its journal is
// settled only after the check and outside any transaction.
OpenResult openStoreFile(const QString& path, ScopedDatabase& db, FileCheck& check);

// The table of a new store.
QString schemaSql();
// Every statement that makes a new store of the current schema version: the
// table, the payout ledger, the version table and its row.
QStringList schemaStatements();
// The index on Von through which a customer's downline is read alone; made
// only where none of that name is. The program works with and without it;
// the tool's new files and upgrade give it to a file.
QString vonIndexSql();
// The schema version of the store file open on db (schema::Unversioned
// without the version table). Fails with the German reason when it cannot be
// read: with the engine's code as the error's number when the engine failed
// (isLockError tells whether another program's lock kept it out), 0 when the
// version table holds no version the program can read.
Result readSchemaVersion(const QSqlDatabase& db, int* version);
// Creates a new store file with the empty table; refuses an existing file.
Result createStoreFile(const QString& path);
// The same holding these customers, written in one transaction; on any
// failure no file is left behind.
Result createStoreFile(const QString& path, const QVector<Kundensatz>& customers);
// Done when nothing has the name, a dangling symbolic link included;
// otherwise failed with the German refusal: new files are never written over
// an existing one.
Result refuseExisting(const QString& path);

} // namespace store

// Opens Daten.mdb of the folder into the application's repository.
store::OpenResult OpenDatenbank(const QString& folder);
// The stop message of a failed OpenDatenbank.
QString openFailureText(const store::OpenResult& result);
