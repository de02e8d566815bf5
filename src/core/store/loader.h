#pragma once

#include "core/store/backend.h"
#include "core/store/kundensatz.h"
#include "core/store/recordset.h"
#include "core/store/storedvalues.h"

#include <QSqlDatabase>
#include <QVector>

namespace store {

// The engine number of a value that the table's column cannot stand for.
inline constexpr int ConversionError = 3421;

// The room a table of that many rows is read into: every row, and the
// customers added later, so that a new one does not move the whole table in
// memory. Room that is not used takes no memory.
qsizetype tableRoom(qint64 rows);

// Reads every row of Kunden in ascending ID. Goes to the engine directly for
// speed where the connection allows it; repeated short texts (salutations,
// names) share one copy. Values are converted to the record's types as they
// always were; detail, when given, receives what the conversion bent.
bool loadAll(const QSqlDatabase& db, QVector<Kundensatz>& rows, EngineError& error,
             LoadDetail* detail = nullptr);

} // namespace store
