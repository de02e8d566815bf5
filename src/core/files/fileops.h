#pragma once

#include <QString>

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

// Renames without ever replacing an existing file (errno EEXIST then).
bool renameNoReplace(const QString& from, const QString& to);

// The name of the store's rollback journal.
QString journalOf(const QString& storePath);
// Removes a store file together with the rollback journal beside it.
void removeStore(const QString& path);

} // namespace fileops
