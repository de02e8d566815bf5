#include "core/bank/bankrows.h"
#include "core/bank/bankstore.h"
#include "core/payout/serversession.h"
#include "core/store/banktables.h"
#include "core/store/inusemark.h"

// The bank details on a server.
namespace bank {
namespace {

namespace tables = store::bank;
namespace pg = ::server::pg;
using payout::session::Cells;
using payout::session::Session;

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

store::Result run(Session& s, const QString& sql, const std::vector<rows::Cell>& row)
{
    return s.exec(numbered(sql).toUtf8(), paramsOf(row), nullptr, PGRES_COMMAND_OK);
}

store::Result query(Session& s, const QString& sql, const std::vector<rows::Cell>& row,
                    pg::Result* result)
{
    return s.exec(numbered(sql).toUtf8(), paramsOf(row), result, PGRES_TUPLES_OK);
}

store::Result hasTables(Session& s, bool* has)
{
    pg::Result result;
    if (store::Result r = query(s, tables::countSql(kunden::Engine::Server), {}, &result); !r)
        return r;
    *has = Cells(result.get(), 0).integer(0) == qint64(tables::All.size());
    return store::Result::done();
}

store::Result nextNr(Session& s, const tables::Table& table, int* nr)
{
    pg::Result result;
    if (store::Result r = query(s,
                                QStringLiteral("SELECT coalesce(max(Nr), 0) + 1 FROM %1")
                                    .arg(QLatin1String(table.name)),
                                {}, &result);
        !r)
        return r;
    *nr = int(Cells(result.get(), 0).integer(0));
    return store::Result::done();
}

// Begins a writing transaction that holds the bank lock, on a server that
// has the tables.
store::Result beginWriting(Session& s)
{
    if (store::Result r = s.begin(Session::Kind::Writing); !r)
        return r;
    bool has = false;
    if (store::Result r = hasTables(s, &has); !r)
        return r;
    if (!has)
        return store::Result::failed(0, noTablesText(s.display()));
    pg::Result locked;
    return query(s, QStringLiteral("SELECT pg_catalog.pg_advisory_xact_lock(?)"), {BankLockKey},
                 &locked);
}

class ServerBank : public BankStore
{
public:
    explicit ServerBank(QString uri) : m_uri(std::move(uri)) {}

    store::Result read(BankRead& out) override
    {
        out = BankRead();
        Session s(m_uri);
        if (store::Result r = s.begin(Session::Kind::Reading); !r)
            return r;
        if (store::Result r = hasTables(s, &out.exists); !r || !out.exists)
            return r;
        if (store::Result r = payout::session::readRows(s, tables::Bankverbindungen,
                                                        [&](const Cells& c) {
                                                            const Bankverbindung k =
                                                                rows::kontoFrom(c);
                                                            out.konten.insert(k.Kunde, k);
                                                        });
            !r)
            return r;
        if (store::Result r = payout::session::readRows(
                s, tables::Verlauf,
                [&](const Cells& c) { out.verlauf.append(rows::aenderungFrom(c)); });
            !r)
            return r;
        if (store::Result r = payout::session::readRows(
                s, tables::Dateien,
                [&](const Cells& c) { out.dateien.append(rows::dateiFrom(c)); });
            !r)
            return r;
        return s.commit();
    }

    store::Result carry(const BankRead& source, bool* carried) override
    {
        *carried = false;
        if (source.isEmpty())
            return store::Result::done();
        BankRead own;
        if (store::Result r = read(own); !r)
            return r;
        if (!own.isEmpty())
            return rows::holdsAlready(own, source) ? store::Result::done()
                                                   : store::Result::failed(0, rows::notEmptyText());
        Session s(m_uri);
        if (store::Result r = beginWriting(s); !r)
            return r;
        for (const auto& [table, all] : rows::carriedRows(source)) {
            for (const std::vector<rows::Cell>& row : all) {
                if (store::Result r = run(s, store::ledger::insertSql(*table), row); !r)
                    return r;
            }
        }
        *carried = true;
        return s.commit();
    }

    store::Result write(const Bankverbindung& details) override
    {
        if (const QString why = detailsRefusal(details.Kontoinhaber, details.IBAN, details.BIC);
            !why.isEmpty())
            return store::Result::failed(0, why);
        Bankverbindung after =
            detailsOf(details.Kunde, details.Kontoinhaber, details.IBAN, details.BIC);
        Session s(m_uri);
        if (store::Result r = beginWriting(s); !r)
            return r;
        const qint64 kunde = details.Kunde;
        pg::Result old;
        if (store::Result r = query(s,
                                    QStringLiteral("SELECT %1 FROM Bankverbindungen WHERE Kunde = "
                                                   "? FOR UPDATE")
                                        .arg(store::ledger::columnList(tables::Bankverbindungen)),
                                    {kunde}, &old);
            !r)
            return r;
        std::optional<Bankverbindung> before;
        if (PQntuples(old.get()) == 1)
            before = rows::kontoFrom(Cells(old.get(), 0));
        if ((!before && after.isEmpty()) || (before && rows::sameAccount(*before, after)))
            return store::Result::done();
        after.Geaendert = rows::stamp();
        if (store::Result r =
                after.isEmpty()
                    ? run(s, QStringLiteral("DELETE FROM Bankverbindungen WHERE Kunde = ?"),
                          {kunde})
                    : run(s,
                          store::ledger::insertSql(tables::Bankverbindungen) +
                              QStringLiteral(" ON CONFLICT (Kunde) DO UPDATE SET Kontoinhaber = "
                                             "EXCLUDED.Kontoinhaber, IBAN = EXCLUDED.IBAN, BIC = "
                                             "EXCLUDED.BIC, Geaendert = EXCLUDED.Geaendert"),
                          rows::kontoRow(after));
            !r)
            return r;
        int nr = 0;
        if (store::Result r = nextNr(s, tables::Verlauf, &nr); !r)
            return r;
        if (store::Result r = run(s, store::ledger::insertSql(tables::Verlauf),
                                  rows::verlaufRow(nr, details.Kunde, before ? &*before : nullptr,
                                                   after, after.Geaendert, store::thisDesk()));
            !r)
            return r;
        return s.commit();
    }

    store::Result record(Dateierstellung& making) override
    {
        Session s(m_uri);
        if (store::Result r = beginWriting(s); !r)
            return r;
        if (store::Result r = nextNr(s, tables::Dateien, &making.Nr); !r)
            return r;
        if (store::Result r =
                run(s, store::ledger::insertSql(tables::Dateien), rows::dateiRow(making));
            !r)
            return r;
        return s.commit();
    }

private:
    QString m_uri;
};

} // namespace

std::unique_ptr<BankStore> serverBank(const QString& uri)
{
    return std::make_unique<ServerBank>(uri);
}

} // namespace bank
