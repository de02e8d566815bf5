#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The settings store: an INI file in the user's configuration folder,
// organisation and application "Ravelon". Every key the program keeps is
// reached through here.
//
// A settings file that is there but is no regular file (a named pipe, a
// folder, a device) is never opened, since opening a pipe would block the
// program: the first access of the run that finds it leaves a warning that
// names it (takeNotice), reads give nothing and writes fail. Every write is
// checked: when the file cannot be written, its result carries the warning
// that names the file and the reason; nothing of that write is kept, not
// even for the rest of the run. Nothing here is shown: the callers show the
// warnings.
namespace appsettings {

// How a write came out: stored whole, or nothing of it stored and the
// warning that says why.
struct WriteResult
{
    bool stored = true;
    QString warning;

    explicit operator bool() const { return stored; }
};

// The warning that the settings file (or Datenbank.ini) is there but is no
// regular file, left by the first access of the run that found it; handed
// out once, nullopt when there is none.
std::optional<QString> takeNotice();

// Moves the store to another folder (tests, tools); the empty text restores
// the user's configuration folder.
void setLocation(const QString& folder);
QString fileName();

// Whether the settings file can be opened: false (leaving its notice, once a
// run) when it is there but is no regular file.
bool usable();

// Section "Config": the line rates "Rabatt1" to "Rabatt4" as German number texts.
QStringList configKeys();
std::optional<QString> rateText(int line);
WriteResult setRateText(int line, const QString& text);
// The texts of several lines (line number to text) in one write: all are
// stored or none.
WriteResult setRateTexts(const std::map<int, QString>& texts);

// Section "Wartung": the salted hash of the maintenance access code.
std::optional<QString> accessCodeHash();
WriteResult setAccessCodeHash(const QString& hash);

// Datenbank.ini beside the settings file, key "Server": the libpq connection
// URI of the server whose database is the store. Empty when the file or the
// key is absent or empty: the store is the file Daten.mdb. The file is read
// as plain lines (a URI holds commas and percent signs, which an INI reader
// would take apart); a file that is no regular file is refused like the
// settings file.
QString serverFileName();
QString serverUri();

// For tests: the next write fails after it was written, as a full disk
// would make it, so that the reporting and the undo can be seen.
void failNextWrite();

} // namespace appsettings
