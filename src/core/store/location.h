#pragma once

#include "core/store/result.h"

#include <QString>
#include <QStringList>

// Where Daten.mdb is looked for, and whether it can be written there.
namespace store {

// The user's data folder: the writable generic data location plus "Ravelon"
// (~/.local/share/Ravelon). Empty when the system names no such location.
QString dataFolder();

// The bin folder the programs are installed into, as configured at build time.
QString installedBinFolder();
// True when the folder is that installed bin folder (symbolic links resolved).
bool isInstalledBinFolder(const QString& programFolder);

// The folders searched for Daten.mdb, in order: the program's own folder,
// then the data folder. A program in the installed bin folder searches only
// the data folder.
QStringList storeFolders(const QString& programFolder, bool installed);
// The first of those folders that holds Daten.mdb (its name matched without
// regard to case); the data folder when none does (the program folder when
// there is no data folder).
QString storeFolder(const QString& programFolder, bool installed);

// Why the store file cannot be written, a German sentence naming the file or
// folder: the file itself, or its folder, where the engine puts its journal
// beside the file, with the system's error number. Done when both can be
// written.
Result writeProblem(const QString& path);

// The check behind writeProblem for one file or folder: 0 when it may be
// written, otherwise the errno value that explains why not.
using WriteProbe = int (*)(const QString& path);
// Replaces the check (nullptr restores the real one); returns the previous.
// Tests refuse with it as a read-only medium would, even when run as root.
WriteProbe setWriteProbe(WriteProbe probe);
// The real check: access(2) for writing (and entering, for a folder).
int accessProbe(const QString& path);

} // namespace store
