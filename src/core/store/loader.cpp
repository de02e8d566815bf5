#include "core/store/loader.h"

#include "core/store/sqlite.h"
#include "core/store/tablereader.h"

#include <QByteArray>
#include <QUtf8StringView>

#include <sqlite3.h>

#include <optional>

namespace store {
namespace {

QDate isoDate(const char* s, int size)
{
    if (size < 10 || s[4] != '-' || s[7] != '-')
        return QDate::fromString(QString::fromUtf8(s, size), Qt::ISODate);
    auto digits = [s](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return QDate();
    return QDate(y, m, d);
}

// One stored value as the engine hands it out, before any conversion: its
// storage class, the number of an integer, the bytes of a text.
struct Cell
{
    int type = SQLITE_NULL;
    qint64 integer = 0;
    QByteArrayView bytes;
};

bool validUtf8(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8();
    }
    return true;
}

// Characters, as the table's length() counts them, of valid UTF-8.
qsizetype characters(QByteArrayView bytes)
{
    qsizetype n = 0;
    for (const char c : bytes)
        n += (uchar(c) & 0xC0) != 0x80;
    return n;
}

// Exactly "YYYY-MM-DD" of a valid date, the only text the record's date
// gives back as it was.
bool isIsoDateText(QByteArrayView bytes)
{
    return bytes.size() == 10 && bytes[4] == '-' && bytes[7] == '-' &&
           isoDate(bytes.data(), int(bytes.size())).isValid();
}

// The columns of a row that the record cannot give back as stored (kept),
// and those that do not fit their column (misfits). A column can be kept and
// fit (a text whose bytes are no UTF-8 within its length), or misfit and
// need no keeping (a text beyond its length, held whole).
struct RowCheck
{
    kunden::Columns kept;
    kunden::Columns misfits;

    void check(int column, const Cell& cell)
    {
        bool exact = true;
        bool fits = true;
        switch (kunden::column(column).kind) {
        case kunden::Kind::Key:
            break; // anything but an integer refuses the file
        case kunden::Kind::Flag:
            exact = fits = cell.type == SQLITE_INTEGER && (cell.integer == 0 || cell.integer == 1);
            break;
        case kunden::Kind::Reference:
            exact = fits = cell.type == SQLITE_INTEGER;
            break;
        case kunden::Kind::Number:
            fits = cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT;
            // A double holds every whole number up to 2^53 exactly.
            exact = cell.type == SQLITE_FLOAT ||
                    (cell.type == SQLITE_INTEGER && cell.integer <= (qint64(1) << 53) &&
                     cell.integer >= -(qint64(1) << 53));
            break;
        case kunden::Kind::Date:
            exact = fits =
                cell.type == SQLITE_NULL || (cell.type == SQLITE_TEXT && isIsoDateText(cell.bytes));
            break;
        case kunden::Kind::Text:
            exact = cell.type == SQLITE_NULL || (cell.type == SQLITE_TEXT && validUtf8(cell.bytes));
            fits = cell.type == SQLITE_NULL ||
                   (exact && (cell.bytes.size() <= kunden::maxLength(column) ||
                              characters(cell.bytes) <= kunden::maxLength(column)));
            break;
        }
        if (!exact)
            kept |= kunden::flagOf(column);
        if (!fits)
            misfits |= kunden::flagOf(column);
    }
};

// The stored value of a column as the file holds it, for a kept column; at
// is its place in the statement's result.
void keepDirect(sqlite3_stmt* stmt, int column, int at, int type, StoredValues& stored)
{
    switch (type) {
    case SQLITE_INTEGER:
        stored.set(column, qlonglong(sqlite3_column_int64(stmt, at)));
        break;
    case SQLITE_FLOAT:
        stored.set(column, sqlite3_column_double(stmt, at));
        break;
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at));
        const QByteArrayView bytes(data, sqlite3_column_bytes(stmt, at));
        if (validUtf8(bytes))
            stored.set(column, QString::fromUtf8(bytes));
        else
            stored.set(column, bytes.toByteArray(), true);
        break;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, at));
        stored.set(column, QByteArray(data, sqlite3_column_bytes(stmt, at)));
        break;
    }
    default:
        stored.set(column, QVariant(QMetaType::fromType<QString>()));
        break;
    }
}

void addDetail(LoadDetail* detail, qint32 id, const RowCheck& check,
               std::optional<StoredValues>&& stored)
{
    if (!detail)
        return;
    if (check.misfits)
        detail->misfits.add(id, check.misfits);
    if (stored)
        detail->stored.insert(id, std::move(*stored));
}

// A row of the table with the columns its reader reads.
class RowRead
{
public:
    RowRead(const TableReader& reader, kunden::Columns columns, TableTexts& texts)
        : m_stmt(reader.statement()), m_texts(texts)
    {
        for (int column = 0; column < kunden::FieldCount; ++column) {
            if (kunden::contains(columns, column) || column == kunden::ID || column == kunden::Von)
                m_read.push_back({column, reader.at(column)});
        }
    }

    // Each value is fetched once (every fetch takes the connection's lock)
    // and looked at before any conversion, which would change what the
    // engine reports of it.
    RowCheck fetch()
    {
        RowCheck check;
        for (const auto& [column, at] : m_read) {
            Cell& cell = m_cells[column];
            cell.type = sqlite3_column_type(m_stmt, at);
            cell.integer = 0;
            cell.bytes = QByteArrayView();
            if (cell.type == SQLITE_INTEGER) {
                cell.integer = sqlite3_column_int64(m_stmt, at);
            } else if (cell.type == SQLITE_TEXT) {
                cell.bytes =
                    QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, at)),
                                   sqlite3_column_bytes(m_stmt, at));
            }
            check.check(column, cell);
        }
        return check;
    }

    // The stored values of the kept columns, none when there are none.
    std::optional<StoredValues> stored(kunden::Columns kept) const
    {
        std::optional<StoredValues> stored;
        if (kept) {
            stored.emplace();
            for (const auto& [column, at] : m_read) {
                if (kunden::contains(kept, column))
                    keepDirect(m_stmt, column, at, m_cells[column].type, *stored);
            }
        }
        return stored;
    }

    // The record of the row, its ID and Von as checked. The other values
    // as the engine's own conversions read them: an integer cut to 32 bits,
    // a text by its leading number.
    Kundensatz record(qint32 id, qint32 von)
    {
        Kundensatz k;
        for (const auto& [column, at] : m_read) {
            const Cell& cell = m_cells[column];
            switch (kunden::column(column).kind) {
            case kunden::Kind::Key:
                kunden::fieldOf<qint32>(k, column) = id;
                break;
            case kunden::Kind::Reference:
                kunden::fieldOf<qint32>(k, column) = von;
                break;
            case kunden::Kind::Flag:
                kunden::fieldOf<bool>(k, column) = cell.type == SQLITE_INTEGER
                                                       ? int(cell.integer) != 0
                                                       : sqlite3_column_int(m_stmt, at) != 0;
                break;
            case kunden::Kind::Text:
                kunden::fieldOf<QString>(k, column) = text(column, at);
                break;
            case kunden::Kind::Number:
                kunden::fieldOf<double>(k, column) = cell.type == SQLITE_INTEGER
                                                         ? double(cell.integer)
                                                         : sqlite3_column_double(m_stmt, at);
                break;
            case kunden::Kind::Date:
                if (cell.type == SQLITE_TEXT)
                    kunden::fieldOf<QDate>(k, column) =
                        isoDate(cell.bytes.data(), int(cell.bytes.size()));
                else if (cell.type != SQLITE_NULL)
                    kunden::fieldOf<QDate>(k, column) =
                        isoDate(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, at)),
                                sqlite3_column_bytes(m_stmt, at));
                break;
            }
        }
        return k;
    }

private:
    QString text(int column, int at) const
    {
        const Cell& cell = m_cells[column];
        if (cell.type == SQLITE_NULL)
            return QString();
        if (cell.type == SQLITE_TEXT)
            return m_texts.text(column, cell.bytes.data(), int(cell.bytes.size()));
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, at));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, at));
    }

    sqlite3_stmt* m_stmt;
    TableTexts& m_texts;
    // Each column read and its place in the statement's result.
    std::vector<std::pair<int, int>> m_read;
    Cell m_cells[kunden::FieldCount];
};

Result loadDirect(sqlite3* handle, kunden::Columns columns, QVector<Kundensatz>& rows,
                  LoadDetail* detail)
{
    TableReader reader(handle, columns);
    // Room for every row at once: a large table is read without regrowing.
    if (!reader.failed()) {
        const qint64 count = reader.rowCount();
        if (count >= 0)
            rows.reserve(tableRoom(count));
    }
    TableTexts texts;
    RowRead row(reader, columns, texts);
    while (reader.next()) {
        const RowCheck check = row.fetch();
        if (!reader.checkKeys())
            break;
        std::optional<StoredValues> stored = row.stored(check.kept);
        addDetail(detail, reader.id(), check, std::move(stored));
        rows.append(row.record(reader.id(), reader.von()));
    }
    if (reader.failed())
        return Result::failed(reader.error());
    return Result::done();
}

} // namespace

qsizetype tableRoom(qint64 rows)
{
    return qsizetype(rows + rows / 64 + 16);
}

TableTexts::TableTexts()
{
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (kunden::column(column).repeats)
            m_pools[size_t(column)].emplace(m_arena);
    }
}

Result loadAll(const QSqlDatabase& db, QVector<Kundensatz>& rows, LoadDetail* detail)
{
    return loadDirect(sqlite::handleOf(db), kunden::AllColumns, rows, detail);
}

Result loadColumns(const QSqlDatabase& db, kunden::Columns columns, QVector<Kundensatz>& rows,
                   LoadDetail* detail)
{
    return loadDirect(sqlite::handleOf(db), columns, rows, detail);
}

} // namespace store
