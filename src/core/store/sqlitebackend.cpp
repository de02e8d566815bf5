#include "core/store/sqlitebackend.h"

#include "core/concurrency/workers.h"

#include "core/store/bulkstep.h"
#include "core/store/busytimeout.h"
#include "core/store/enginetext.h"
#include "core/store/ledgertables.h"
#include "core/store/loader.h"
#include "core/store/nextid.h"
#include "core/store/sqlite.h"
#include "core/store/sqlrow.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace store {
namespace {

// The condition that holds only while the row of held.record.ID still holds
// held's values in held.columns; their values are appended. The stored value
// stands in where the record cannot give the file's value back.
QString heldCondition(const HeldRow& held, QVariantList& values)
{
    const QVariantList shown = sqlrow::values(held.record);
    QString condition = QStringLiteral("ID = ?");
    values.append(held.record.ID);
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (column == kunden::ID || !kunden::contains(held.columns, column))
            continue;
        condition += QStringLiteral(" AND ") + kunden::columnName(column);
        if (held.stored && held.stored->has(column)) {
            values.append(held.stored->values[size_t(column)]);
            condition += held.stored->isTextBytes(column) ? QStringLiteral(" IS CAST(? AS TEXT)")
                                                          : QStringLiteral(" IS ?");
        } else {
            values.append(shown[column]);
            condition += QStringLiteral(" IS ?");
        }
    }
    return condition;
}

// The largest customer ID the file's ledger names, 0 when it has none; false
// with the error in q when the file cannot be read.
bool readLedgerId(QSqlQuery& q, qint32* largest)
{
    *largest = 0;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table' AND "
                             "name COLLATE NOCASE IN (?, ?)"));
    q.addBindValue(QLatin1String(ledger::Posten.name).toString());
    q.addBindValue(QLatin1String(ledger::Auszahlungen.name).toString());
    if (!q.exec())
        return false;
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    if (q.lastError().isValid())
        return false;
    q.finish();
    const bool posten = tables.contains(QLatin1String(ledger::Posten.name).toString().toLower());
    const bool paid =
        tables.contains(QLatin1String(ledger::Auszahlungen.name).toString().toLower());
    if (!posten && !paid)
        return true;
    if (!q.exec(ledger::largestIdSql(posten, paid)) || !q.next())
        return false;
    *largest = qint32(qBound<qint64>(0, q.value(0).toLongLong(), MaxId));
    q.finish();
    return true;
}

} // namespace

SqliteBackend::SqliteBackend(const QSqlDatabase& db) : m_db(db) {}

SqliteBackend::~SqliteBackend()
{
    removeConnection(m_db);
}

QString SqliteBackend::name() const
{
    return m_db.databaseName();
}

Result SqliteBackend::loadAll(QVector<Kundensatz>& rows, LoadDetail& detail)
{
    // The ledger's largest ID takes a pass over its items: it is read on a
    // connection of its own beside the customers. A run booked between the
    // two reads can only raise it, which keeps every ID it names unused.
    qint32 ledgerId = 0;
    QSqlError ledgerError;
    concurrency::Workers beside;
    const QString path = m_db.databaseName();
    beside.start(1, [&] {
        ScopedDatabase reader(QStringLiteral("ravelon-ledger-id"));
        if (!reader.open(path, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                                   .arg(busyTimeoutMs()))) {
            ledgerError = reader.db().lastError();
            return;
        }
        QSqlQuery q(reader.db());
        if (!readLedgerId(q, &ledgerId))
            ledgerError = q.lastError();
    });
    Result result = store::loadAll(m_db, rows, &detail);
    beside.wait();
    if (!result) {
        result.error.description = germanEngineText(result.error.number, result.error.description);
        return result;
    }
    if (ledgerError.isValid())
        return failed(ledgerError);
    detail.largestLedgerId = ledgerId;
    return result;
}

Result SqliteBackend::fetch(const QVector<qint32>& ids, QVector<Kundensatz>& rows)
{
    // Nobody else announces changes to the file; this reads it whole.
    QVector<Kundensatz> all;
    LoadDetail detail;
    if (const Result result = loadAll(all, detail); !result)
        return result;
    rows.clear();
    for (const Kundensatz& k : all) {
        if (std::find(ids.cbegin(), ids.cend(), k.ID) != ids.cend())
            rows.append(k);
    }
    return Result::done();
}

Result SqliteBackend::failed(const QSqlError& sqlError)
{
    EngineError error(sqlError.nativeErrorCode().toInt(), germanEngineText(sqlError));
    if (error.number == 0)
        error.number = -1;
    return Result::failed(std::move(error));
}

Result SqliteBackend::write(const QString& sql, const QVariantList& values, Rows rows)
{
    const auto reach = [rows](BulkStep step) {
        if (rows == Rows::Bulk)
            reachBulkStep(step);
    };
    reach(BulkStep::BeforeTransaction);
    if (!m_db.transaction())
        return failed(m_db.lastError());
    QSqlQuery q(m_db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        reach(BulkStep::BeforeStatement);
        ok = q.exec();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        q.finish();
        m_db.rollback();
        return failed(e);
    }
    // No row, or one that a trigger let pass untouched: the row no longer
    // holds what was read.
    if (rows == Rows::One && q.numRowsAffected() != 1) {
        q.finish();
        m_db.rollback();
        return Result::changedMeanwhile();
    }
    q.finish();
    reach(BulkStep::BeforeCommit);
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        m_db.rollback();
        return failed(e);
    }
    reach(BulkStep::AfterCommit);
    return Result::done();
}

Result SqliteBackend::insert(Kundensatz& record)
{
    return write(sqlrow::insertSql(), sqlrow::values(record), Rows::Any);
}

Result SqliteBackend::update(const HeldRow& held, Kundensatz& changed, kunden::Columns columns)
{
    if (!(columns & AllColumns))
        return stillHeld(held);
    // Only the given columns: every other column keeps its bytes.
    const QVariantList all = sqlrow::values(changed);
    QVariantList values;
    QString sql = QStringLiteral("UPDATE Kunden SET ");
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (!kunden::contains(columns, column))
            continue;
        if (!values.isEmpty())
            sql += QStringLiteral(", ");
        sql += kunden::columnName(column) + QStringLiteral(" = ?");
        values.append(all[column]);
    }
    sql += QStringLiteral(" WHERE ") + heldCondition(held, values);
    return write(sql, values, Rows::One);
}

Result SqliteBackend::stillHeld(const HeldRow& held)
{
    QVariantList values;
    QSqlQuery q(m_db);
    const QString sql =
        QStringLiteral("SELECT count(*) FROM Kunden WHERE ") + heldCondition(held, values);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec() && q.next();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        q.finish();
        return failed(e);
    }
    const bool stillThere = q.value(0).toLongLong() == 1;
    q.finish();
    return stillThere ? Result::done() : Result::changedMeanwhile();
}

Result SqliteBackend::remove(const HeldRow& held)
{
    QVariantList values;
    const QString condition = heldCondition(held, values);
    return write(QStringLiteral("DELETE FROM Kunden WHERE ") + condition, values, Rows::One);
}

Result SqliteBackend::deleteAll()
{
    return write(QStringLiteral("DELETE FROM Kunden"), {}, Rows::Bulk);
}

Result SqliteBackend::clearAllLinks()
{
    return write(QStringLiteral("UPDATE Kunden SET Von = 0 WHERE Von IS NOT 0"), {}, Rows::Bulk);
}

Result SqliteBackend::insertAll(const QVector<Kundensatz>& records)
{
    if (!m_db.transaction())
        return failed(m_db.lastError());
    const auto abandon = [this](QSqlQuery& q) {
        const QSqlError e = q.lastError();
        q.finish();
        m_db.rollback();
        return failed(e);
    };
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Kunden)")) || !q.next())
        return abandon(q);
    if (q.value(0).toLongLong() != 0) {
        q.finish();
        m_db.rollback();
        return Result{Outcome::NotEmpty, {}, {}};
    }
    q.finish();
    if (!q.prepare(sqlrow::insertSql()))
        return abandon(q);
    for (const Kundensatz& k : records) {
        for (const QVariant& v : sqlrow::values(k))
            q.addBindValue(v);
        if (!q.exec())
            return abandon(q);
    }
    q.finish();
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        m_db.rollback();
        return failed(e);
    }
    return Result::done();
}

} // namespace store
