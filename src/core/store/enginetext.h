#pragma once

#include <QString>

class QSqlError;

namespace store {

// The engine's error in German for messages: every error code of the engine
// (primary or extended) gets a German sentence; a number that is not the
// engine's (the store's own errors) keeps its text.
QString germanEngineText(int code, const QString& engineText);
QString germanEngineText(const QSqlError& error);

// True when the engine's code (primary or extended) says that another
// program's lock kept it out (SQLITE_BUSY, SQLITE_LOCKED).
bool isLockError(int code);
// The text as a sentence of a message: trimmed, ending with a full stop
// unless it ends with one, "!" or "?".
QString sentence(QString text);

} // namespace store
