#include "core/accounting/reportload.h"

#include "core/messages/catalogue.h"
#include "core/store/enginetext.h"
#include "core/store/loader.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace accounting {
namespace {

// Columns of the statements below.
enum LoadColumn
{
    ColId,
    ColVon,
    ColActive,
    ColPreis,
    ColNummer,
    ColVorname,
    ColNachname
};

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

store::EngineError engineError(sqlite3* handle)
{
    const int code = handle ? sqlite3_extended_errcode(handle) : SQLITE_MISUSE;
    const QString text =
        handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("no connection");
    return {code, store::germanEngineText(code, text)};
}

store::EngineError conversionError(const QString& fault)
{
    return {store::ConversionError, store::germanEngineText(store::ConversionError, fault)};
}

// The fault of a row's ID and Von as the recordset's load finds it; empty
// when there is none.
QString faultOf(sqlite3_stmt* stmt, const std::vector<qint32>& ids, qint64& id, qint64& von)
{
    if (sqlite3_column_type(stmt, ColId) != SQLITE_INTEGER)
        return messages::text::idNotInteger();
    id = sqlite3_column_int64(stmt, ColId);
    von = sqlite3_column_int64(stmt, ColVon);
    if (id < 1 || id > std::numeric_limits<qint32>::max())
        return QStringLiteral("Die Spalte ID enthält den Wert %1 außerhalb von 1 bis %2.")
            .arg(id)
            .arg(std::numeric_limits<qint32>::max());
    if (!ids.empty() && id <= ids.back())
        return QStringLiteral("Die Spalte ID enthält den Wert %1 mehrfach.").arg(id);
    if (von < std::numeric_limits<qint32>::min() || von > std::numeric_limits<qint32>::max())
        return QStringLiteral("Die Spalte Von enthält den Wert %1, der keine ID sein kann.")
            .arg(von);
    return QString();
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

} // namespace

bool ReportTable::load(const QSqlDatabase& db, Columns columns, store::EngineError& error)
{
    sqlite3* handle = handleOf(db);
    const bool overview = columns == Columns::Overview;
    const char* sql = overview ? "SELECT ID, Von, Active, Preis, KundenNummer, Vorname, Nachname "
                                 "FROM Kunden ORDER BY ID"
                               : "SELECT ID, Von FROM Kunden ORDER BY ID";
    sqlite3_stmt* stmt = nullptr;
    if (!handle || sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = engineError(handle);
        return false;
    }
    {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT count(*) FROM Kunden", -1, &count, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW) {
            const size_t n = size_t(std::max<qint64>(0, sqlite3_column_int64(count, 0)));
            m_ids.reserve(n);
            m_vons.reserve(n);
            if (overview) {
                m_textEnds.reserve(3 * n);
                m_active.reserve(n);
                m_texts.reserve(qsizetype(n) * 24);
            }
        }
        sqlite3_finalize(count);
    }
    std::vector<double> rounded;
    if (overview)
        rounded.reserve(m_ids.capacity());
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        qint64 id = 0, von = 0;
        const QString fault = faultOf(stmt, m_ids, id, von);
        if (!fault.isEmpty()) {
            sqlite3_finalize(stmt);
            error = conversionError(fault);
            return false;
        }
        m_ids.push_back(qint32(id));
        m_vons.push_back(qint32(von));
        if (!overview)
            continue;
        m_active.push_back(sqlite3_column_int(stmt, ColActive) != 0);
        rounded.push_back(roundedPrice(sqlite3_column_double(stmt, ColPreis)));
        for (int column : {ColNummer, ColVorname, ColNachname}) {
            if (sqlite3_column_type(stmt, column) != SQLITE_NULL)
                m_texts.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                               sqlite3_column_bytes(stmt, column));
            m_textEnds.push_back(m_texts.size());
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        error = engineError(handle);
        return false;
    }
    m_index = RecruitIndex(m_ids, m_vons);
    if (overview)
        m_bases.emplace(std::move(rounded), m_active);
    return true;
}

int ReportTable::indexOfId(qint32 id) const
{
    const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    return it != m_ids.end() && *it == id ? int(it - m_ids.begin()) : -1;
}

const Kundensatz& ReportTable::rowOf(int record) const
{
    const size_t first = 3 * size_t(record);
    auto text = [this, first](size_t k) {
        const qsizetype begin = first + k == 0 ? 0 : m_textEnds[first + k - 1];
        const qsizetype end = m_textEnds[first + k];
        return QString::fromUtf8(m_texts.constData() + begin, end - begin);
    };
    m_row.ID = m_ids[size_t(record)];
    m_row.Active = m_active[size_t(record)];
    m_row.KundenNummer = text(0);
    m_row.Vorname = text(1);
    m_row.Nachname = text(2);
    return m_row;
}

bool ReportTable::fetch(const QSqlDatabase& db, const std::vector<int>& records,
                        QHash<int, Kundensatz>& out, store::EngineError& error) const
{
    sqlite3* handle = handleOf(db);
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
        sqlite3_stmt* stmt = nullptr;
        if (!handle ||
            sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            error = engineError(handle);
            return false;
        }
        for (size_t i = 0; i < n; ++i)
            sqlite3_bind_int(stmt, int(i) + 1, m_ids[size_t(wanted[from + i])]);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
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
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            error = engineError(handle);
            return false;
        }
    }
    return true;
}

} // namespace accounting
