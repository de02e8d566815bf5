#include "core/store/loader.h"

#include "core/store/textpool.h"

#include "core/messages/catalogue.h"
#include "core/store/sqlrow.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUtf8StringView>

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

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

// The bits of a row's columns that the record cannot give back as stored
// (kept), and of those that do not fit their column (misfits). A column can
// be kept and fit (a text whose bytes are no UTF-8 within its length), or
// misfit and need no keeping (a text beyond its length, held whole).
struct RowCheck
{
    quint16 kept = 0;
    quint16 misfits = 0;

    void check(int column, const Cell& cell)
    {
        bool exact = true;
        bool fits = true;
        switch (column) {
        case kunden::ID:
            break; // anything but an integer refuses the file
        case kunden::Active:
            exact = fits = cell.type == SQLITE_INTEGER && (cell.integer == 0 || cell.integer == 1);
            break;
        case kunden::Von:
            exact = fits = cell.type == SQLITE_INTEGER;
            break;
        case kunden::Preis:
            fits = cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT;
            // A double holds every whole number up to 2^53 exactly.
            exact = cell.type == SQLITE_FLOAT ||
                    (cell.type == SQLITE_INTEGER && cell.integer <= (qint64(1) << 53) &&
                     cell.integer >= -(qint64(1) << 53));
            break;
        case kunden::Am:
            exact = fits =
                cell.type == SQLITE_NULL || (cell.type == SQLITE_TEXT && isIsoDateText(cell.bytes));
            break;
        default: // the texts
            exact = cell.type == SQLITE_NULL || (cell.type == SQLITE_TEXT && validUtf8(cell.bytes));
            fits = cell.type == SQLITE_NULL ||
                   (exact && (cell.bytes.size() <= kunden::maxLength(column) ||
                              characters(cell.bytes) <= kunden::maxLength(column)));
            break;
        }
        if (!exact)
            kept |= quint16(1u << column);
        if (!fits)
            misfits |= quint16(1u << column);
    }
};

// The stored value of a column as the file holds it, for a kept column.
void keepDirect(sqlite3_stmt* stmt, int column, int type, StoredValues& stored)
{
    switch (type) {
    case SQLITE_INTEGER:
        stored.set(column, qlonglong(sqlite3_column_int64(stmt, column)));
        break;
    case SQLITE_FLOAT:
        stored.set(column, sqlite3_column_double(stmt, column));
        break;
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const QByteArrayView bytes(data, sqlite3_column_bytes(stmt, column));
        if (validUtf8(bytes))
            stored.set(column, QString::fromUtf8(bytes));
        else
            stored.set(column, bytes.toByteArray(), true);
        break;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        stored.set(column, QByteArray(data, sqlite3_column_bytes(stmt, column)));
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

bool loadDirect(sqlite3* handle, QVector<Kundensatz>& rows, EngineError& error, LoadDetail* detail)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = sqlrow::selectAllSql().toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        error = {sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle))};
        return false;
    }
    TextArena arena;
    TextPool anrede(arena), vorname(arena), nachname(arena), bemerkung(arena);
    // Each value is fetched once (every fetch takes the connection's lock)
    // and looked at before any conversion, which would change what the
    // engine reports of it.
    Cell cells[kunden::FieldCount];
    auto textOf = [stmt, &cells, &arena](int column, TextPool* pool) {
        const Cell& cell = cells[column];
        if (cell.type == SQLITE_NULL)
            return QString();
        if (cell.type == SQLITE_TEXT)
            return pool ? pool->text(cell.bytes.data(), int(cell.bytes.size()))
                        : arena.text(cell.bytes.data(), int(cell.bytes.size()));
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(stmt, column));
    };
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        RowCheck check;
        for (int column = 0; column < kunden::FieldCount; ++column) {
            Cell& cell = cells[column];
            cell.type = sqlite3_column_type(stmt, column);
            cell.integer = 0;
            cell.bytes = QByteArrayView();
            if (cell.type == SQLITE_INTEGER) {
                cell.integer = sqlite3_column_int64(stmt, column);
            } else if (cell.type == SQLITE_TEXT) {
                cell.bytes =
                    QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                   sqlite3_column_bytes(stmt, column));
            }
            check.check(column, cell);
        }
        if (cells[kunden::ID].type != SQLITE_INTEGER) {
            sqlite3_finalize(stmt);
            error = {ConversionError, messages::text::idNotInteger()};
            return false;
        }
        std::optional<StoredValues> stored;
        if (check.kept) {
            stored.emplace();
            for (int column = 0; column < kunden::FieldCount; ++column) {
                if ((check.kept >> column) & 1u)
                    keepDirect(stmt, column, cells[column].type, *stored);
            }
        }

        const qint64 id = cells[kunden::ID].integer;
        const qint64 von = cells[kunden::Von].type == SQLITE_INTEGER
                               ? cells[kunden::Von].integer
                               : sqlite3_column_int64(stmt, kunden::Von);
        QString fault;
        if (id < 1 || id > std::numeric_limits<qint32>::max())
            fault = QStringLiteral("Die Spalte ID enthält den Wert %1 außerhalb von 1 bis %2.")
                        .arg(id)
                        .arg(std::numeric_limits<qint32>::max());
        else if (!rows.isEmpty() && id <= rows.constLast().ID)
            fault = QStringLiteral("Die Spalte ID enthält den Wert %1 mehrfach.").arg(id);
        else if (von < std::numeric_limits<qint32>::min() ||
                 von > std::numeric_limits<qint32>::max())
            fault = QStringLiteral("Die Spalte Von enthält den Wert %1, der keine ID sein kann.")
                        .arg(von);
        if (!fault.isEmpty()) {
            sqlite3_finalize(stmt);
            error = {ConversionError, fault};
            return false;
        }
        Kundensatz k;
        k.ID = qint32(id);
        // As the engine's own conversions read them: an integer cut to 32
        // bits, a text by its leading number.
        k.Active = cells[kunden::Active].type == SQLITE_INTEGER
                       ? int(cells[kunden::Active].integer) != 0
                       : sqlite3_column_int(stmt, kunden::Active) != 0;
        k.Anrede = textOf(kunden::Anrede, &anrede);
        k.Vorname = textOf(kunden::Vorname, &vorname);
        k.Nachname = textOf(kunden::Nachname, &nachname);
        k.KundenNummer = textOf(kunden::KundenNummer, nullptr);
        k.Preis = cells[kunden::Preis].type == SQLITE_INTEGER
                      ? double(cells[kunden::Preis].integer)
                      : sqlite3_column_double(stmt, kunden::Preis);
        k.Bemerkung = textOf(kunden::Bemerkung, &bemerkung);
        const Cell& am = cells[kunden::Am];
        if (am.type == SQLITE_TEXT)
            k.Am = isoDate(am.bytes.data(), int(am.bytes.size()));
        else if (am.type != SQLITE_NULL)
            k.Am = isoDate(reinterpret_cast<const char*>(sqlite3_column_text(stmt, kunden::Am)),
                           sqlite3_column_bytes(stmt, kunden::Am));
        k.Von = qint32(von);
        addDetail(detail, k.ID, check, std::move(stored));
        rows.append(std::move(k));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        error = {sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle))};
        return false;
    }
    return true;
}

bool loadThroughQt(const QSqlDatabase& db, QVector<Kundensatz>& rows, EngineError& error,
                   LoadDetail* detail)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sqlrow::selectAllSql())) {
        error = {q.lastError().nativeErrorCode().toInt(), q.lastError().text()};
        return false;
    }
    while (q.next()) {
        Kundensatz k;
        bool ok = false;
        k.ID = q.value(0).toInt(&ok);
        if (!ok) {
            error = {ConversionError, messages::text::idNotInteger()};
            return false;
        }
        RowCheck check;
        std::array<QVariant, kunden::FieldCount> raw;
        for (int column = 0; column < kunden::FieldCount; ++column) {
            raw[size_t(column)] = q.value(column);
            const QVariant& v = raw[size_t(column)];
            Cell cell;
            QByteArray text;
            if (v.isNull()) {
                cell.type = SQLITE_NULL;
            } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                cell.type = SQLITE_INTEGER;
                cell.integer = v.toLongLong();
            } else if (v.typeId() == QMetaType::Double) {
                cell.type = SQLITE_FLOAT;
            } else if (v.typeId() == QMetaType::QByteArray) {
                cell.type = SQLITE_BLOB;
            } else {
                cell.type = SQLITE_TEXT;
                text = v.toString().toUtf8();
                cell.bytes = text;
            }
            check.check(column, cell);
        }
        std::optional<StoredValues> stored;
        if (check.kept) {
            stored.emplace();
            for (int column = 0; column < kunden::FieldCount; ++column) {
                if ((check.kept >> column) & 1u)
                    stored->set(column, raw[size_t(column)].isNull()
                                            ? QVariant(QMetaType::fromType<QString>())
                                            : raw[size_t(column)]);
            }
        }
        k.Active = q.value(1).toInt() != 0;
        k.Anrede = q.value(2).toString();
        k.Vorname = q.value(3).toString();
        k.Nachname = q.value(4).toString();
        k.KundenNummer = q.value(5).toString();
        k.Preis = q.value(6).toDouble();
        k.Bemerkung = q.value(7).toString();
        const QVariant am = q.value(8);
        if (!am.isNull())
            k.Am = QDate::fromString(am.toString().left(10), Qt::ISODate);
        k.Von = q.value(9).toInt();
        addDetail(detail, k.ID, check, std::move(stored));
        rows.append(std::move(k));
    }
    if (q.lastError().isValid()) {
        error = {q.lastError().nativeErrorCode().toInt(), q.lastError().text()};
        return false;
    }
    return true;
}

} // namespace

qsizetype tableRoom(qint64 rows)
{
    return qsizetype(rows + rows / 64 + 16);
}

bool loadAll(const QSqlDatabase& db, QVector<Kundensatz>& rows, EngineError& error,
             LoadDetail* detail)
{
    // Room for every row at once: a large table is read without regrowing.
    {
        QSqlQuery count(db);
        if (count.exec(QStringLiteral("SELECT count(*) FROM Kunden")) && count.next())
            rows.reserve(tableRoom(count.value(0).toLongLong()));
    }
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3* h = *static_cast<sqlite3* const*>(handle.constData()))
            return loadDirect(h, rows, error, detail);
    }
    return loadThroughQt(db, rows, error, detail);
}

} // namespace store
