#pragma once

#include <QString>
#include <QStringList>

namespace startup {

// What the command line asks of the program.
enum class Request
{
    Run,
    Help,
    Version
};

// Looks for --help (-h) and --version among the arguments as main received
// them, before the window system starts; every other argument is left for Qt.
Request earlyRequest(const QStringList& arguments);
// Checks the arguments Qt has left (its own options taken out): anything
// but --help and --version is a wrong call. Returns why, German, or empty.
QString wrongCall(const QStringList& arguments);

// The text of --help, naming the folders searched for Daten.mdb.
QString helpText(const QStringList& storeFolders);
// The short usage that follows the reason of a wrong call.
QString usageLine();

// The warning about a store that can be read but not written; empty when it
// can be written.
QString readOnlyWarning(const QString& path);

// The question of a start that finds no store: whether a new, empty one is
// to be made in the folder.
QString firstStartQuestion(const QString& folder);

// The warning about a store of the user's own that other accounts can read:
// the file, or its folder, lets the group or others read. It names the
// command that makes both the owner's alone. Empty when neither does.
QString readableWarning(const QString& path);
// The file beside the settings that remembers the stores whose warning has
// been shown, one path a line.
QString readableWarnedFileName();

// Opens Daten.mdb of the folder as the shared store, makes the first backup
// of the day and loads the rates. On any failure to open the stop message has
// been shown and false is returned: the program must end before a window
// shows. Where the folder holds no Daten.mdb, the user is asked whether a
// new, empty one is to be made there (the folder too, if need be); "Nein"
// shows the missing-file message. A server named in Datenbank.ini that cannot
// be reached is offered to be tried again ("Wiederholen") until it opens or
// the user ends the program ("Beenden"). A failed backup is only a warning.
// A store that cannot be written is named in a warning before the rates are
// loaded; the program then runs on it, every write refused. A store that
// other accounts can read is named in a warning once, never again for the
// same path. Marks this program's use of the store for the run, and names the
// other programs that use it.
bool start(const QString& folder);

// Removes the mark of this program's use of the store; the end of the
// process does the same.
void finish();
// The mark file held, empty when none.
QString useMarkPath();

} // namespace startup
