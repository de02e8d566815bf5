#pragma once

#include "core/store/result.h"

#include <QDateTime>
#include <QString>

#include <functional>

// Putting a copy of the store (a backup) back in the store's place.
namespace transfer {

// Replaces the store file with the copy. The copy must pass the checks the
// backup's copies pass (SQLite's quick check, the table's columns) and then,
// copied beside the store, the program's own check at start-up. Refused while
// a program has the store open and while a rollback journal (or a WAL file)
// lies beside it, which SQLite would apply to the restored file.
//
// The copy's pages go into a temporary file in the store's folder, which is
// flushed to the disk; then the store gets a second name,
// "<name>-vor-Wiederherstellung-yyyy-MM-dd-HHmmss[-n].<suffix>" (never an
// existing one), and the temporary file is renamed onto the store, so that the
// store's name always names the one or the other. When a step fails, what was
// done is undone. A store that does not exist yet is simply the copy then.
//
// Done with the kept file's path in *kept (empty when there was no store);
// otherwise failed with the German reason.
store::Result restoreStore(const QString& copyPath, const QString& storePath,
                           QString* kept = nullptr);

// The name under which the store replaced at that moment is kept.
QString keptName(const QString& storePath, const QDateTime& when, int sequence = 1);

// For tests: the file operations of the replacement, each of which a test can
// make fail with a system error number as if the system had refused it.
enum class RestoreStep
{
    Link,    // the second name of the store, as a hard link
    Rename,  // the same by renaming, where the file system has no hard links
    Replace, // the temporary file onto the store
    PutBack  // the kept file back to the store's name
};
void setRestoreFault(std::function<int(RestoreStep)> fault);

} // namespace transfer
