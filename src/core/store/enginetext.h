#pragma once

#include <QString>

class QSqlError;

namespace store {

// The engine's error in German for messages: every error code of the engine
// (primary or extended) gets a German sentence; a number that is not the
// engine's (the store's own errors) keeps its text.
QString germanEngineText(int code, const QString& engineText);
QString germanEngineText(const QSqlError& error);

} // namespace store
