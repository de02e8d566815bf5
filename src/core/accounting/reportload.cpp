#include "core/accounting/reportload.h"

#include "core/store/enginetext.h"
#include "core/store/loader.h"
#include "core/store/sqlite.h"
#include "core/store/tablereader.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

namespace accounting {
namespace {

// Columns of the fetch's statement.
enum FetchColumn
{
    ColId,
    ColVon,
    ColActive,
    ColPreis,
    ColNummer,
    ColVorname,
    ColNachname
};

store::EngineError conversionError(const QString& fault)
{
    return {store::ConversionError, store::germanEngineText(store::ConversionError, fault)};
}

// A text column as the recordset reads it: NULL gives a null text, any
// other value the engine's text of it.
QString textOf(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QString();
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt, column));
}

using sqlite::Statement;

QByteArray columnText(sqlite3_stmt* stmt, int column)
{
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                      sqlite3_column_bytes(stmt, column));
}

// An index of Kunden to walk the downline with, as a name quoted for SQL;
// empty when there is none. It is an index whose first column is Von in the
// engine's own order of values, on the whole table; and ID is the table's
// rowid (the only key column, declared INTEGER, with no index of its own),
// so that it holds whole numbers only, each once; and Von has integer
// affinity, so that a whole number in it is stored as one.
QByteArray vonIndexOf(sqlite3* handle)
{
    bool idIsRowid = false;
    bool vonIsInteger = false;
    {
        Statement columns(handle, "SELECT name, upper(type), pk FROM pragma_table_info('Kunden')");
        int rc;
        while ((rc = columns.step()) == SQLITE_ROW) {
            const QByteArray name = columnText(columns.get(), 0).toUpper();
            const QByteArray type = columnText(columns.get(), 1);
            const int pk = sqlite3_column_int(columns.get(), 2);
            if (name == "ID")
                idIsRowid = pk == 1 && type == "INTEGER";
            else if (pk != 0)
                return QByteArray();
            if (name == "VON")
                vonIsInteger = type.contains("INT");
        }
        if (rc != SQLITE_DONE || !idIsRowid || !vonIsInteger)
            return QByteArray();
    }
    Statement indexes(handle, "SELECT name, origin, partial FROM pragma_index_list('Kunden')");
    Statement firstColumn(handle, "SELECT upper(name), upper(coll) FROM pragma_index_xinfo(?) "
                                  "WHERE seqno = 0");
    QByteArray found;
    int rc;
    while ((rc = indexes.step()) == SQLITE_ROW) {
        const QByteArray name = columnText(indexes.get(), 0);
        // A key of its own: the table has no rowid, or ID is not it.
        if (columnText(indexes.get(), 1) == "pk")
            return QByteArray();
        if (!found.isEmpty() || sqlite3_column_int(indexes.get(), 2) != 0)
            continue;
        firstColumn.reset();
        sqlite3_bind_text(firstColumn.get(), 1, name.constData(), int(name.size()),
                          SQLITE_TRANSIENT);
        if (firstColumn.step() == SQLITE_ROW && columnText(firstColumn.get(), 0) == "VON" &&
            columnText(firstColumn.get(), 1) == "BINARY")
            found = '"' + QByteArray(name).replace('"', "\"\"") + '"';
    }
    return rc == SQLITE_DONE ? found : QByteArray();
}

// Whether the one value the statement gives, if any, lies in range: a whole
// number, or for a real its whole part, as load reads it.
bool valueInRange(Statement& stmt, qint64 lowest, qint64 highest)
{
    const int rc = stmt.step();
    if (rc == SQLITE_DONE)
        return true;
    if (rc != SQLITE_ROW)
        return false;
    switch (sqlite3_column_type(stmt.get(), 0)) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt.get(), 0);
        return v >= lowest && v <= highest;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt.get(), 0);
        return v >= double(lowest) && v <= double(highest);
    }
    default: // a text or a blob, which load reads as the number it begins with
        return false;
    }
}

// Whether load would read every ID and Von of the table without a fault,
// each as the index orders it: the smallest and the largest ID, and the
// smallest and the largest Von, are in range; and the largest Von is a
// number, so that the column holds neither texts nor blobs, which the index
// puts after every number.
bool readsAsIndexed(sqlite3* handle, const QByteArray& indexed)
{
    constexpr qint64 Lowest = std::numeric_limits<qint32>::min();
    constexpr qint64 Highest = std::numeric_limits<qint32>::max();
    Statement lowestId(handle, "SELECT min(ID) FROM Kunden");
    Statement highestId(handle, "SELECT max(ID) FROM Kunden");
    Statement lowestVon(handle, "SELECT Von FROM Kunden INDEXED BY " + indexed +
                                    " WHERE Von IS NOT NULL ORDER BY Von LIMIT 1");
    Statement highestVon(handle, "SELECT Von FROM Kunden INDEXED BY " + indexed +
                                     " ORDER BY Von DESC LIMIT 1");
    return valueInRange(lowestId, 1, Highest) && valueInRange(highestId, 1, Highest) &&
           valueInRange(lowestVon, Lowest, Highest) && valueInRange(highestVon, Lowest, Highest);
}

// Ends the read transaction begun in the handle when it goes.
class ReadTransaction
{
public:
    explicit ReadTransaction(sqlite3* handle)
        : m_handle(handle),
          m_open(sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
    {
    }
    ~ReadTransaction()
    {
        if (m_open)
            sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool isOpen() const { return m_open; }

private:
    sqlite3* m_handle;
    bool m_open;
};

} // namespace

bool ReportTable::loadDownline(const QSqlDatabase& db, qint32 id)
{
    sqlite3* handle = sqlite::handleOf(db);
    if (!handle)
        return false;
    // What is read below is one state of the file.
    const ReadTransaction reading(handle);
    if (!reading.isOpen())
        return false;
    const QByteArray indexed = vonIndexOf(handle);
    if (indexed.isEmpty() || !readsAsIndexed(handle, indexed))
        return false;

    // The records read, as (ID, Von); every one comes once.
    std::vector<std::pair<qint32, qint32>> records;
    std::unordered_set<qint32> read;
    {
        Statement selected(handle, "SELECT Von FROM Kunden WHERE ID = ?");
        sqlite3_bind_int64(selected.get(), 1, id);
        const int rc = selected.step();
        if (rc == SQLITE_ROW) {
            records.emplace_back(id, qint32(sqlite3_column_int64(selected.get(), 0)));
            read.insert(id);
        } else if (rc != SQLITE_DONE)
            return false;
    }
    // Line by line, the recruits of every customer of the line above: those
    // whose Von load reads as his ID, a real by its whole part. A customer on
    // a recruiting circle is met again on a later line.
    Statement recruits(handle, "SELECT ID, Von FROM Kunden INDEXED BY " + indexed +
                                   " WHERE Von >= ? AND Von < ? ORDER BY ID");
    if (!recruits.isValid())
        return false;
    std::vector<qint32> line;
    if (!records.empty())
        line.push_back(id);
    for (int lineNumber = 1; lineNumber <= 4 && !line.empty(); ++lineNumber) {
        std::vector<qint32> below;
        for (qint32 recruiter : line) {
            recruits.reset();
            sqlite3_bind_int64(recruits.get(), 1, recruiter);
            sqlite3_bind_int64(recruits.get(), 2, qint64(recruiter) + 1);
            int rc;
            while ((rc = recruits.step()) == SQLITE_ROW) {
                const auto recruit = qint32(sqlite3_column_int64(recruits.get(), 0));
                below.push_back(recruit);
                if (read.insert(recruit).second)
                    records.emplace_back(recruit, recruiter);
            }
            if (rc != SQLITE_DONE)
                return false;
        }
        line = std::move(below);
    }

    std::sort(records.begin(), records.end());
    std::vector<qint32> ids, vons;
    ids.reserve(records.size());
    vons.reserve(records.size());
    for (const auto& [recordId, von] : records) {
        ids.push_back(recordId);
        vons.push_back(von);
    }
    m_index = RecruitIndex(ids, vons);
    m_ids = std::move(ids);
    m_vons = std::move(vons);
    return true;
}

store::Result ReportTable::load(const QSqlDatabase& db, Columns columns)
{
    using namespace kunden;
    const bool overview = columns == Columns::Overview;
    const kunden::Columns read = overview ? flagOf(Active) | flagOf(Preis) | flagOf(KundenNummer) |
                                                flagOf(Vorname) | flagOf(Nachname)
                                          : kunden::Columns();
    store::TableReader reader(sqlite::handleOf(db), read);
    if (reader.failed()) {
        return store::Result::failed(sqlite::errorOf(sqlite::handleOf(db)));
    }
    const size_t n = size_t(std::max<qint64>(0, reader.rowCount()));
    m_ids.reserve(n);
    m_vons.reserve(n);
    if (overview) {
        m_textEnds.reserve(3 * n);
        m_active.reserve(n);
        m_texts.reserve(qsizetype(n) * 24);
    }
    std::vector<double> rounded;
    if (overview)
        rounded.reserve(m_ids.capacity());
    sqlite3_stmt* stmt = reader.statement();
    while (reader.next()) {
        if (!reader.checkKeys()) {
            return store::Result::failed(conversionError(reader.error().description));
        }
        m_ids.push_back(reader.id());
        m_vons.push_back(reader.von());
        if (!overview)
            continue;
        m_active.push_back(sqlite3_column_int(stmt, reader.at(Active)) != 0);
        rounded.push_back(roundedPrice(sqlite3_column_double(stmt, reader.at(Preis))));
        for (int column : {KundenNummer, Vorname, Nachname}) {
            const int at = reader.at(column);
            if (sqlite3_column_type(stmt, at) != SQLITE_NULL)
                m_texts.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, at)),
                               sqlite3_column_bytes(stmt, at));
            m_textEnds.push_back(m_texts.size());
        }
    }
    if (reader.failed()) {
        return store::Result::failed(sqlite::errorOf(sqlite::handleOf(db)));
    }
    m_index = RecruitIndex(m_ids, m_vons);
    if (overview)
        m_bases.emplace(std::move(rounded), m_active);
    return store::Result::done();
}

int ReportTable::indexOfId(qint32 id) const
{
    const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    return it != m_ids.end() && *it == id ? int(it - m_ids.begin()) : -1;
}

Kundensatz ReportTable::rowOf(int record) const
{
    const size_t first = 3 * size_t(record);
    auto text = [this, first](size_t k) {
        const qsizetype begin = first + k == 0 ? 0 : m_textEnds[first + k - 1];
        const qsizetype end = m_textEnds[first + k];
        return QString::fromUtf8(m_texts.constData() + begin, end - begin);
    };
    Kundensatz row;
    row.ID = m_ids[size_t(record)];
    row.Active = m_active[size_t(record)];
    row.KundenNummer = text(0);
    row.Vorname = text(1);
    row.Nachname = text(2);
    return row;
}

store::Result ReportTable::fetch(const QSqlDatabase& db, const std::vector<int>& records,
                                 QHash<int, Kundensatz>& out) const
{
    sqlite3* handle = sqlite::handleOf(db);
    std::vector<int> wanted(records);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // A few hundred IDs a statement, found through the table's key.
    constexpr size_t Chunk = 500;
    for (size_t from = 0; from < wanted.size(); from += Chunk) {
        const size_t n = std::min(Chunk, wanted.size() - from);
        QByteArray sql = "SELECT ID, Von, Active, Preis, KundenNummer, Vorname, Nachname FROM "
                         "Kunden WHERE ID IN (?";
        for (size_t i = 1; i < n; ++i)
            sql += ",?";
        sql += ")";
        Statement query(handle, sql);
        if (!query.isValid()) {
            return store::Result::failed(sqlite::errorOf(handle));
        }
        sqlite3_stmt* stmt = query.get();
        for (size_t i = 0; i < n; ++i)
            query.bind(int(i) + 1, m_ids[size_t(wanted[from + i])]);
        int rc;
        while ((rc = query.step()) == SQLITE_ROW) {
            const int record = indexOfId(qint32(sqlite3_column_int64(stmt, ColId)));
            if (record < 0)
                continue;
            Kundensatz k;
            k.ID = m_ids[size_t(record)];
            k.Von = m_vons[size_t(record)];
            // As the recordset's load converts them.
            k.Active = sqlite3_column_int(stmt, ColActive) != 0;
            k.Preis = sqlite3_column_double(stmt, ColPreis);
            k.KundenNummer = textOf(stmt, ColNummer);
            k.Vorname = textOf(stmt, ColVorname);
            k.Nachname = textOf(stmt, ColNachname);
            out.insert(record, std::move(k));
        }
        if (rc != SQLITE_DONE) {
            return store::Result::failed(sqlite::errorOf(handle));
        }
    }
    return store::Result::done();
}

store::Result idsWithNumber(const QSqlDatabase& db, const QString& number, std::vector<qint64>& ids)
{
    ids.clear();
    sqlite3* handle = sqlite::handleOf(db);
    // The number as the reports show it: the engine's text of the value.
    Statement q(handle, "SELECT ID FROM Kunden WHERE CAST(KundenNummer AS TEXT) = ? ORDER BY ID");
    if (!q.isValid()) {
        return store::Result::failed(sqlite::errorOf(handle));
    }
    const QByteArray utf8 = number.toUtf8();
    sqlite3_bind_text(q.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(q.get(), 0));
    if (rc == SQLITE_DONE)
        return store::Result::done();
    return store::Result::failed(sqlite::errorOf(handle));
}

} // namespace accounting
