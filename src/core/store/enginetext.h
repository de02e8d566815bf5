#pragma once

#include <QString>

class QSqlError;

namespace store {

// The engine's error in German for messages: the usual result codes of the
// engine (primary or extended) get a German sentence; any other code keeps
// the engine's own text.
QString germanEngineText(int code, const QString& engineText);
QString germanEngineText(const QSqlError& error);

} // namespace store
