#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The user's state folder: what the program remembers between runs that is
// neither a setting nor data (the main window's place and size). It is
// $XDG_STATE_HOME/Ravelon, or ~/.local/state/Ravelon when that variable is
// unset or not an absolute path. Every file in it is the user's alone: the
// folder is made 0700, each file 0600.
namespace statefolder {

// Moves the folder elsewhere (tests, tools); the empty text restores the
// user's state folder.
void setLocation(const QString& folder);
QString path();
QString fileName(const QString& name);

// The contents of the state file NAME; nothing when it is missing, is no
// regular file (a pipe would block the read) or is larger than any state the
// program writes.
std::optional<QByteArray> read(const QString& name);
// Replaces the state file NAME as a whole; false when the folder or the file
// cannot be written (the old file is then kept).
bool write(const QString& name, const QByteArray& contents);

} // namespace statefolder
