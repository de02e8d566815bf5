#include "core/store/loader.h"

#include "core/messages/catalogue.h"
#include "core/store/sqlrow.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <limits>

namespace store {
namespace {

// Hands out one shared QString per distinct text, up to a limit, so that a
// million "Herr" cost one allocation.
class TextPool
{
public:
    QString text(const char* data, int size)
    {
        if (m_pool.size() >= Limit)
            return QString::fromUtf8(data, size);
        const QByteArray key = QByteArray::fromRawData(data, size);
        auto it = m_pool.constFind(key);
        if (it != m_pool.constEnd())
            return it.value();
        QString value = QString::fromUtf8(data, size);
        m_pool.insert(QByteArray(data, size), value);
        return value;
    }

private:
    static constexpr qsizetype Limit = 65536;
    QHash<QByteArray, QString> m_pool;
};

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

bool loadDirect(sqlite3* handle, QVector<Kundensatz>& rows, EngineError& error)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = sqlrow::selectAllSql().toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        error = {sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle))};
        return false;
    }
    TextPool anrede, vorname, nachname, bemerkung;
    auto textOf = [stmt](int column, TextPool* pool) {
        if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
            return QString();
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        return pool ? pool->text(data, size) : QString::fromUtf8(data, size);
    };
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER) {
            sqlite3_finalize(stmt);
            error = {ConversionError, messages::text::idNotInteger()};
            return false;
        }
        const qint64 id = sqlite3_column_int64(stmt, 0);
        const qint64 von = sqlite3_column_int64(stmt, 9);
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
        k.Active = sqlite3_column_int(stmt, 1) != 0;
        k.Anrede = textOf(2, &anrede);
        k.Vorname = textOf(3, &vorname);
        k.Nachname = textOf(4, &nachname);
        k.KundenNummer = textOf(5, nullptr);
        k.Preis = sqlite3_column_double(stmt, 6);
        k.Bemerkung = textOf(7, &bemerkung);
        if (sqlite3_column_type(stmt, 8) != SQLITE_NULL)
            k.Am = isoDate(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 8)),
                           sqlite3_column_bytes(stmt, 8));
        k.Von = qint32(von);
        rows.append(std::move(k));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        error = {sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle))};
        return false;
    }
    return true;
}

bool loadThroughQt(const QSqlDatabase& db, QVector<Kundensatz>& rows, EngineError& error)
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
        rows.append(std::move(k));
    }
    if (q.lastError().isValid()) {
        error = {q.lastError().nativeErrorCode().toInt(), q.lastError().text()};
        return false;
    }
    return true;
}

} // namespace

bool loadAll(const QSqlDatabase& db, QVector<Kundensatz>& rows, EngineError& error)
{
    // Room for every row at once: a large table is read without regrowing.
    {
        QSqlQuery count(db);
        if (count.exec(QStringLiteral("SELECT count(*) FROM Kunden")) && count.next())
            rows.reserve(qsizetype(count.value(0).toLongLong()));
    }
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3* h = *static_cast<sqlite3* const*>(handle.constData()))
            return loadDirect(h, rows, error);
    }
    return loadThroughQt(db, rows, error);
}

} // namespace store
