#include "core/bank/bankrows.h"
#include "core/bank/bankstore.h"
#include "core/payout/serversession.h"
#include "core/store/banktables.h"

// The bank details on a server.
namespace bank {
namespace {

namespace tables = store::bank;
namespace pg = ::server::pg;
using payout::session::Cells;

// Taken by every writer of bank details, so that two desks never number a
// row of the history alike.
constexpr qint64 BankLockKey = 0x42616e6b;

QString noTablesText(const QString& display)
{
    return QStringLiteral("Die Datenbank %1 hat noch keine Tabellen für Bankverbindungen. Der "
                          "Administrator legt sie mit \"ravelon-db upgrade\" an.")
        .arg(display);
}

// Postgres numbers its parameters: INSERT INTO t (a, b) VALUES ($1, $2).
QString numbered(QString sql)
{
    for (int n = 1; sql.contains(QLatin1Char('?')); ++n)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, QStringLiteral("$%1").arg(n));
    return sql;
}

pg::Params paramsOf(const std::vector<rows::Cell>& row)
{
    pg::Params p;
    for (const rows::Cell& cell : row) {
        if (const auto* n = std::get_if<qint64>(&cell))
            p.addBigInt(*n);
        else if (const auto* d = std::get_if<QDate>(&cell))
            p.addDate(*d);
        else
            p.addText(std::get<QString>(cell));
    }
    return p;
}

class ResultRow : public rows::RowView
{
public:
    ResultRow(const PGresult* result, int row) : m_cells(result, row) {}
    QString string(int column) const override { return m_cells.string(column); }
    qint64 integer(int column) const override { return m_cells.integer(column); }

private:
    Cells m_cells;
};

class ServerSession : public rows::Session
{
public:
    explicit ServerSession(const QString& uri) : m_s(uri) {}

    store::Result begin(bool writing) override
    {
        if (store::Result r = m_s.begin(writing ? payout::session::Session::Kind::Writing
                                                : payout::session::Session::Kind::Reading);
            !r || !writing)
            return r;
        bool has = false;
        if (store::Result r = hasTables(&has); !r)
            return r;
        if (!has)
            return store::Result::failed(0, noTablesText(m_s.display()));
        return select(QStringLiteral("SELECT pg_catalog.pg_advisory_xact_lock(?)"), {BankLockKey},
                      [](const rows::RowView&) {});
    }

    store::Result hasTables(bool* has) override
    {
        return select(tables::countSql(kunden::Engine::Server), {}, [&](const rows::RowView& row) {
            *has = row.integer(0) == qint64(tables::All.size());
        });
    }

    store::Result readTable(const tables::Table& table,
                            const std::function<void(const rows::RowView&)>& read) override
    {
        return select(store::ledger::selectSql(table), {}, read);
    }

    store::Result kontoOf(qint32 kunde, std::optional<Bankverbindung>& konto) override
    {
        konto.reset();
        return select(QStringLiteral("SELECT %1 FROM Bankverbindungen WHERE Kunde = ? FOR UPDATE")
                          .arg(store::ledger::columnList(tables::Bankverbindungen)),
                      {qint64(kunde)},
                      [&](const rows::RowView& row) { konto = rows::kontoFrom(row); });
    }

    store::Result run(const QString& sql, const std::vector<rows::Cell>& row) override
    {
        return m_s.exec(numbered(sql).toUtf8(), paramsOf(row), nullptr, PGRES_COMMAND_OK);
    }

    QString replaceSql() const override
    {
        return store::ledger::insertSql(tables::Bankverbindungen) +
               QStringLiteral(" ON CONFLICT (Kunde) DO UPDATE SET Kontoinhaber = "
                              "EXCLUDED.Kontoinhaber, IBAN = EXCLUDED.IBAN, BIC = EXCLUDED.BIC, "
                              "Geaendert = EXCLUDED.Geaendert");
    }

    store::Result nextNr(const tables::Table& table, int* nr) override
    {
        return select(QStringLiteral("SELECT coalesce(max(Nr), 0) + 1 FROM %1")
                          .arg(QLatin1String(table.name)),
                      {}, [&](const rows::RowView& row) { *nr = int(row.integer(0)); });
    }

    store::Result commit() override { return m_s.commit(); }

private:
    store::Result select(const QString& sql, const std::vector<rows::Cell>& values,
                         const std::function<void(const rows::RowView&)>& read)
    {
        pg::Result result;
        if (store::Result r =
                m_s.exec(numbered(sql).toUtf8(), paramsOf(values), &result, PGRES_TUPLES_OK);
            !r)
            return r;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            read(ResultRow(result.get(), row));
        return store::Result::done();
    }

    payout::session::Session m_s;
};

} // namespace

std::unique_ptr<BankStore> serverBank(const QString& uri)
{
    return rows::storeOver([uri] { return std::make_unique<ServerSession>(uri); });
}

} // namespace bank
