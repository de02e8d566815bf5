#pragma once

#include <QString>

class QFileDevice;

// The file operations the store's writers share: whether a name is taken,
// making a written file durable, renaming without replacing and removing a
// store with its journal. POSIX calls; errno tells why one failed.
namespace fileops {

// True when something has the name, a dangling symbolic link included.
bool existsAny(const QString& path);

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

// What the programs make is their user's alone, whatever the umask: every
// folder 0700, every file 0600. The functions below are the one place that
// applies the rule.
constexpr unsigned PrivateFolderMode = 0700;
constexpr unsigned PrivateFileMode = 0600;

// Opens the file with open(2) and these flags, O_CREAT and O_CLOEXEC added;
// the file gets the mode (the owner's alone unless told otherwise) whatever
// the umask, also when it was there already. Returns the descriptor, or -1
// with errno set; a file made exclusively (O_EXCL) is removed again then.
int openPrivate(const QString& path, int flags, unsigned mode = PrivateFileMode);

// Creates an empty file exclusively (never one that exists meanwhile), for
// the owner alone (0600) whatever the umask; returns 0, or the system error
// number.
int createEmpty(const QString& path);

// Writes all the bytes to the descriptor; returns 0, or the system error number.
int writeAll(int fd, const QByteArray& bytes);
// Writes the bytes as the whole content of the file, for the owner alone,
// made if need be; returns 0, or the system error number.
int writePrivateFile(const QString& path, const QByteArray& bytes);

// Readies a file that another writer (Qt's PDF writer, a printer) fills
// after this: an empty one for the owner alone when there is none (*made
// set), an existing one narrowed to the owner alone. Returns 0, or the system
// error number.
int preparePrivateFile(const QString& path, bool* made);

// Makes the folder and every missing folder above it, each for the owner
// alone (0700) whatever the umask; folders that are there stay as they are.
// Returns 0, or the system error number (ENOTDIR when a file has the name).
int makePrivateFolder(const QString& path);

// True when the file or folder is the user's own and lets its group or other
// accounts read it.
bool othersMayRead(const QString& path);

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
