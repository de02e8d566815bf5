#include "core/store/tablereader.h"

#include "core/store/keycheck.h"
#include "core/store/loader.h"

#include <QByteArray>

#include <sqlite3.h>

namespace store {

TableReader::TableReader(sqlite3* handle, kunden::Columns columns) : m_handle(handle)
{
    columns |= kunden::flagOf(kunden::ID) | kunden::flagOf(kunden::Von);
    QByteArray sql = "SELECT ";
    int position = 0;
    for (int c = 0; c < kunden::FieldCount; ++c) {
        m_at[size_t(c)] = -1;
        if (!kunden::contains(columns, c))
            continue;
        if (position > 0)
            sql += ", ";
        sql += kunden::column(c).name;
        m_at[size_t(c)] = position++;
    }
    sql += " FROM Kunden ORDER BY ID";
    m_statement = sqlite::Statement(handle, sql);
    if (!m_statement.isValid())
        fail();
}

qint64 TableReader::rowCount() const
{
    sqlite::Statement count(m_handle, "SELECT count(*) FROM Kunden");
    return count.step() == SQLITE_ROW ? count.integer(0) : -1;
}

bool TableReader::next()
{
    if (m_failed)
        return false;
    const int rc = m_statement.step();
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

bool TableReader::checkKeys()
{
    sqlite3_stmt* stmt = m_statement.get();
    const int idAt = m_at[kunden::ID];
    const int vonAt = m_at[kunden::Von];
    const bool whole = sqlite3_column_type(stmt, idAt) == SQLITE_INTEGER;
    const qint64 id = whole ? sqlite3_column_int64(stmt, idAt) : 0;
    // As the engine's own conversion reads it: a text by its leading number.
    const qint64 von = whole ? sqlite3_column_int64(stmt, vonAt) : 0;
    if (Result fault = keyFault(whole, id, von, m_previous); !fault) {
        m_failed = true;
        m_error = std::move(fault.error);
        return false;
    }
    m_previous = id;
    m_id = qint32(id);
    m_von = qint32(von);
    return true;
}

void TableReader::fail()
{
    m_failed = true;
    if (m_handle)
        m_error = {sqlite3_extended_errcode(m_handle), QString::fromUtf8(sqlite3_errmsg(m_handle))};
    else
        m_error = {SQLITE_MISUSE, QStringLiteral("no connection")};
}

} // namespace store
