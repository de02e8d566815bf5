#pragma once

#include "core/store/kundensatz.h"
#include "core/store/result.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

class QIODevice;

// Getting customers out of a store: the CSV export and the online backup.
namespace transfer {

// Writes every customer of the store as CSV (UTF-8, semicolons, a header line
// with the column names, decimal commas, dates dd.MM.yyyy, RFC 4180 quoting of
// texts that hold a semicolon, a quote or a line break), in ascending ID.
// The store is read through a read-only connection in one read transaction.
// Fails with the German reason.
store::Result exportCsv(const QString& storePath, QIODevice& out);
// The same CSV made from customer records as a server's store gives them: a
// null text or date is an empty field.
QByteArray customersCsv(const QVector<Kundensatz>& rows);

struct BackupOptions
{
    // How long a writer's lock on the store is waited for, in milliseconds.
    int waitMs = 30000;
    // Whether the store is checked first as the program checks it at start-up;
    // the program's own open store has been.
    bool checkStore = true;
};

// Copies the store to copyPath through SQLite's online backup: a consistent
// copy even while the program or another connection writes to it. The pages
// go into a temporary file beside copyPath, which takes the name only once
// SQLite's quick check and the table's columns have passed and it is on the
// disk. Refuses an existing copyPath; a failed copy leaves no file behind.
// Fails with the German reason.
store::Result backupStore(const QString& storePath, const QString& copyPath,
                          const BackupOptions& options = {});

// Writes the customers into a new store file at path as a whole, the way a
// backup is made: into a temporary file beside path (the owner's alone),
// which takes the name only once SQLite's quick check, the table's columns
// and the number of customers have passed and it is on the disk. prepare,
// when given, runs on the temporary file once the customers are in it and
// returns the German reason when it fails. Refuses an existing path; a copy
// that fails, or a process that ends half-way, leaves nothing under path, and
// a temporary file left behind by one never keeps a later copy from the name.
// Fails with the German reason.
store::Result writeNewStore(const QString& path, const QVector<Kundensatz>& customers,
                            const std::function<QString(const QString& temporary)>& prepare = {});

// The steps of the backup that the restore shares.
//
// A name beside path that nothing has yet ("<path>.tmp", or numbered), with no
// journal beside it either. Empty when there is none.
QString freeTemporaryName(const QString& path);
// Such a name, created empty and exclusively so that nothing that appears
// meanwhile is overwritten; SQLite takes an empty file as an empty database.
// Fails with the German reason, *temporary empty, when none can be created.
store::Result reserveTemporary(const QString& path, QString* temporary);
// Copies every page of the store into the empty file copyPath in one step: one
// read transaction on the store, so the copy is one committed state. A writer
// that holds its lock makes the step busy; it is tried again until waitMs have
// passed. The copy is written without a journal and without flushes. Fails
// with the engine's error in German.
store::Result copyPages(const QString& storePath, const QString& copyPath, int waitMs);

// SQLite's quick check of every page and the table's columns, through a
// read-only connection that writes nothing. A backup holds the store's pages
// as they are, whose values the store's own check vouched for; what can go
// wrong is a page that did not arrive whole. Read-only, the check leaves out
// the table's CHECK rules, which would take three times as long. Done when
// the file passes; otherwise failed with the German reason.
store::Result copyDamage(const QString& copyPath);

// The steps of a backup and of a new store file that a process can end at.
enum class CopyStep
{
    Written, // every customer in the temporary file, before it is checked
    Synced,  // checked and on the disk, before it takes its name
    Named    // renamed, before the folder's entry is flushed
};
// The rows of the table of a store file or copy, read through a read-only
// connection; -1 when they cannot be counted.
qint64 customerCount(const QString& copyPath);

// For tests: runs at each step with the temporary file's name; an empty
// function removes the hook.
void setCopyStepHook(std::function<void(CopyStep step, const QString& temporaryCopy)> hook);
// The same for the step Written alone.
void setCopyWrittenHook(std::function<void(const QString& temporaryCopy)> hook);

} // namespace transfer
