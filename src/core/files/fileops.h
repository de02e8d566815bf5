#pragma once

#include <QString>

class QFileDevice;

// The file operations the store's writers share: the refusal to overwrite,
// making a written file durable, renaming without replacing and removing a
// store with its journal. POSIX calls; errno tells why one failed.
namespace fileops {

// True when something has the name, a dangling symbolic link included.
bool existsAny(const QString& path);

// True, with the German refusal in *error, when path exists already: new
// files are never written over an existing one.
bool refuseExisting(const QString& path, QString* error);

// Flushes what was written to the file to the disk before any name points at it.
bool syncFile(const QString& path);
// Flushes the folder's entries (a new name, a rename, a link) to the disk. Some
// file systems refuse this for folders; that is not an error.
void syncFolder(const QString& folder);
// The file's content and its entry in its folder, both flushed to the disk.
bool makeDurable(const QString& path);

// Reads up to count bytes from the start of the file into *bytes; returns 0,
// or the system error number when the file cannot be opened or read.
int readStart(const QString& path, qint64 count, QByteArray* bytes);

// Creates an empty file exclusively (never one that exists meanwhile), for
// the owner alone (0600) whatever the umask; returns 0, or the system error
// number.
int createEmpty(const QString& path);

// Renames without ever replacing an existing file (errno EEXIST then).
bool renameNoReplace(const QString& from, const QString& to);

// The name of the store's rollback journal.
QString journalOf(const QString& storePath);
// Removes a store file together with the rollback journal beside it.
void removeStore(const QString& path);

// Why a file operation failed, as a German sentence for the file and command
// messages: from the system's error number (errno) ...
QString reasonOf(int systemError);
// ... or from what a Qt file reports, its system error number taken when the
// operation failed (0 when unknown: the kind of failure then gives the reason).
QString reasonOf(const QFileDevice& file, int systemError = 0);

} // namespace fileops
