#pragma once

#include "commands.h"

#include "core/store/backend.h"
#include "core/store/database.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <memory>

// A store named on the command line: a store file, or a server's database
// given as a libpq connection URI.
namespace stores {

bool isServer(const QString& name);

// The store as messages name it: the file's path, or the server's hosts and
// database without user or password.
QString shown(const QString& name);

// True, with the refusal written to the error output, when the name is a
// folder: commands say so rather than what they would find in its place.
bool refuseFolder(const QString& path, CommandIo& io);

// True, with the refusal written, when the name is no store file by its first
// bytes: a folder, nothing, no database or an old Jet file. A damaged store
// passes: what it is shows only when it is opened.
bool refuseNoStore(const QString& path, CommandIo& io);

// The German message for a store file that could not be opened.
void sayWhyNotOpened(const store::OpenResult& result, const QString& path, CommandIo& io);

// Opens the store file, checked as the program checks it, as a connection of
// that name; false after a German message.
bool openFile(const QString& path, const QString& connection, QSqlDatabase& db, CommandIo& io);
// The same on a scoped connection.
bool openFile(const QString& path, store::ScopedDatabase& db, CommandIo& io);
// Opens the store, checked as the program checks it; null after a German
// message. connection is the name of the file's connection, unused.
std::unique_ptr<store::Backend> open(const QString& name, const QString& connection, CommandIo& io);

// Every customer in ascending ID; false after a German message.
bool loadAll(store::Backend& backend, const QString& name, QVector<Kundensatz>& rows,
             store::LoadDetail& detail, CommandIo& io);
// Opens the store, reads every customer and lets the store go again.
bool readAll(const QString& name, const QString& connection, QVector<Kundensatz>& rows,
             store::LoadDetail& detail, CommandIo& io);

// Gives a store file that the tool has just made the index on Von through
// which structure reads one customer's downline without the whole table; the
// program itself works with and without it. False after a German message,
// the file removed.
bool indexNewFile(const QString& path, CommandIo& io);
// The same index on a file that is not yet in use: empty, or the German
// reason why it cannot be made.
QString addVonIndex(const QString& path);

// The refusal of a command that works on files only; returns 1.
int refuseServer(const QString& why, CommandIo& io);

} // namespace stores
