#pragma once

#include "core/store/kundensatz.h"
#include "core/store/result.h"
#include "core/store/sqlite.h"

#include <array>

namespace store {

// The one read of the table Kunden in the file, over the engine's own
// interface for speed: every row in ascending ID, with the columns its
// reader needs (ID and Von always), and each row's ID and Von checked as
// keyFault checks them. The store's load and the reports' load both read
// through it, each taking the columns it needs.
class TableReader
{
public:
    // Prepares the read on the connection (nullptr: none); when the engine
    // refuses it, failed() is set and error() says why.
    TableReader(sqlite3* handle, kunden::Columns columns);

    // The rows of the table as the engine counts them, for the room to read
    // them into; -1 when it cannot count.
    qint64 rowCount() const;

    // Steps to the next row: false at the end, and when the engine fails
    // (then failed() and error()).
    bool next();
    // Checks the ID and Von of the row stepped to, after the row before;
    // false with the fault in error(). The ID and Von are then id() and
    // von(). A reader that looks at a value's storage class before any
    // conversion calls it after that look.
    bool checkKeys();
    qint32 id() const { return m_id; }
    qint32 von() const { return m_von; }

    // The statement of the read, positioned on the row stepped to, and the
    // position in its result of a column read.
    sqlite3_stmt* statement() const { return m_statement.get(); }
    int at(int column) const { return m_at[size_t(column)]; }

    bool failed() const { return m_failed; }
    // The engine's error, or a value the record cannot stand for
    // (ConversionError); the engine's text as it reports it.
    const EngineError& error() const { return m_error; }

private:
    void fail();

    sqlite3* m_handle;
    sqlite::Statement m_statement;
    std::array<int, kunden::FieldCount> m_at{};
    qint64 m_previous = 0;
    qint32 m_id = 0;
    qint32 m_von = 0;
    bool m_failed = false;
    EngineError m_error;
};

} // namespace store
