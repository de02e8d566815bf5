#pragma once

#include "core/store/backend.h"
#include "core/store/kundensatz.h"
#include "core/store/storedvalues.h"
#include "core/store/textpool.h"

#include <QSqlDatabase>
#include <QVector>

#include <array>
#include <optional>

namespace store {

// The engine number of a value that the table's column cannot stand for.
inline constexpr int ConversionError = 3421;

// The room a table of that many rows is read into: every row, and the
// customers added later, so that a new one does not move the whole table in
// memory. Room that is not used takes no memory.
qsizetype tableRoom(qint64 rows);

// The texts of a table being read whole: a column whose texts repeat
// (salutations, names) shares one copy of each; the other texts are decoded
// one by one.
class TableTexts
{
public:
    TableTexts();
    TableTexts(const TableTexts&) = delete;
    TableTexts& operator=(const TableTexts&) = delete;

    // The text of a column from its UTF-8 bytes.
    QString text(int column, const char* data, int size)
    {
        std::optional<TextPool>& pool = m_pools[size_t(column)];
        return pool ? pool->text(data, size) : m_arena.text(data, size);
    }

private:
    TextArena m_arena; // before the pools: they decode into it
    std::array<std::optional<TextPool>, kunden::FieldCount> m_pools;
};

// Reads every row of Kunden in ascending ID, through the engine directly for
// speed; repeated short texts (salutations, names) share one copy. Values are converted to the
// record's types as they always were; detail, when given, receives what the conversion bent.
Result loadAll(const QSqlDatabase& db, QVector<Kundensatz>& rows, LoadDetail* detail = nullptr);
// The same with only these columns (and ID and Von) read; the records' other
// fields stay empty, and detail speaks of these columns alone.
Result loadColumns(const QSqlDatabase& db, kunden::Columns columns, QVector<Kundensatz>& rows,
                   LoadDetail* detail = nullptr);

} // namespace store
