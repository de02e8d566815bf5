#include "core/bank/bankrows.h"
#include "core/bank/bankstore.h"
#include "core/payout/fileledger.h"
#include "core/store/banktables.h"
#include "core/store/inusemark.h"
#include "core/store/sqlite.h"

#include <sqlite3.h>

// The bank details in a store file.
namespace bank {
namespace {

namespace tables = store::bank;

store::Result failed(sqlite3* db)
{
    return store::Result::failed(sqlite::errorOf(db));
}

void bindRow(sqlite::Statement& stmt, const std::vector<rows::Cell>& row)
{
    for (size_t i = 0; i < row.size(); ++i) {
        const int at = int(i) + 1;
        if (const auto* n = std::get_if<qint64>(&row[i]))
            stmt.bind(at, *n);
        else if (const auto* d = std::get_if<QDate>(&row[i]))
            stmt.bind(at, d->toString(Qt::ISODate));
        else
            stmt.bind(at, std::get<QString>(row[i]));
    }
}

// One transaction on a connection of its own, rolled back unless committed.
class FileSession
{
public:
    explicit FileSession(const QString& path) : m_conn(path, SQLITE_OPEN_READWRITE) {}
    ~FileSession()
    {
        if (m_open)
            m_conn.exec("ROLLBACK");
    }
    FileSession(const FileSession&) = delete;
    FileSession& operator=(const FileSession&) = delete;

    sqlite3* db() const { return m_conn.handle(); }

    // Reading sees one state; writing keeps every other writer out.
    store::Result begin(bool writing)
    {
        if (!m_conn.isOpen())
            return store::Result::failed(m_conn.error());
        if (!m_conn.exec(writing ? "BEGIN IMMEDIATE" : "BEGIN"))
            return failed(db());
        m_open = true;
        return store::Result::done();
    }
    store::Result commit()
    {
        if (!m_conn.exec("COMMIT"))
            return failed(db());
        m_open = false;
        return store::Result::done();
    }

    // Whether the file has the tables.
    store::Result hasTables(bool* has)
    {
        sqlite::Statement count(db(), tables::countSql(kunden::Engine::File).toUtf8());
        if (count.step() != SQLITE_ROW)
            return failed(db());
        *has = count.integer(0) == qint64(tables::All.size());
        return store::Result::done();
    }

    // Runs a statement with the row's values bound.
    store::Result run(const QString& sql, const std::vector<rows::Cell>& row)
    {
        sqlite::Statement stmt(db(), sql.toUtf8());
        if (!stmt.isValid())
            return failed(db());
        bindRow(stmt, row);
        return stmt.step() == SQLITE_DONE ? store::Result::done() : failed(db());
    }

    // The next number of a table numbered by Nr.
    store::Result nextNr(const tables::Table& table, int* nr)
    {
        sqlite::Statement max(db(), QStringLiteral("SELECT coalesce(max(Nr), 0) + 1 FROM %1")
                                        .arg(QLatin1String(table.name))
                                        .toUtf8());
        if (max.step() != SQLITE_ROW)
            return failed(db());
        *nr = int(max.integer(0));
        return store::Result::done();
    }

private:
    sqlite::Connection m_conn;
    bool m_open = false;
};

template <typename Read> store::Result readAll(sqlite3* db, const tables::Table& table, Read read)
{
    sqlite::Statement stmt(db, store::ledger::selectSql(table).toUtf8());
    if (!stmt.isValid())
        return failed(db);
    int rc;
    while ((rc = stmt.step()) == SQLITE_ROW)
        read(stmt);
    return rc == SQLITE_DONE ? store::Result::done() : failed(db);
}

class FileBank : public BankStore
{
public:
    explicit FileBank(QString path) : m_path(std::move(path)) {}

    store::Result read(BankRead& out) override
    {
        out = BankRead();
        FileSession s(m_path);
        if (store::Result r = s.begin(false); !r)
            return r;
        if (store::Result r = s.hasTables(&out.exists); !r || !out.exists)
            return r;
        if (store::Result r = readAll(s.db(), tables::Bankverbindungen,
                                      [&](const sqlite::Statement& row) {
                                          const Bankverbindung k = rows::kontoFrom(row);
                                          out.konten.insert(k.Kunde, k);
                                      });
            !r)
            return r;
        if (store::Result r = readAll(s.db(), tables::Verlauf,
                                      [&](const sqlite::Statement& row) {
                                          out.verlauf.append(rows::aenderungFrom(row));
                                      });
            !r)
            return r;
        return readAll(s.db(), tables::Dateien, [&](const sqlite::Statement& row) {
            out.dateien.append(rows::dateiFrom(row));
        });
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
        FileSession s(m_path);
        if (store::Result r = s.begin(true); !r)
            return r;
        if (store::Result r = payout::file::ensureLedger(s.db()); !r)
            return r;
        for (const auto& [table, all] : rows::carriedRows(source)) {
            for (const std::vector<rows::Cell>& row : all) {
                if (store::Result r = s.run(store::ledger::insertSql(*table), row); !r)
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
        FileSession s(m_path);
        if (store::Result r = s.begin(true); !r)
            return r;
        if (store::Result r = payout::file::ensureLedger(s.db()); !r)
            return r;
        std::optional<Bankverbindung> before;
        {
            sqlite::Statement old(s.db(),
                                  QStringLiteral("SELECT %1 FROM Bankverbindungen WHERE "
                                                 "Kunde = ?")
                                      .arg(store::ledger::columnList(tables::Bankverbindungen))
                                      .toUtf8());
            old.bind(1, qint64(details.Kunde));
            const int rc = old.step();
            if (rc == SQLITE_ROW)
                before = rows::kontoFrom(old);
            else if (rc != SQLITE_DONE)
                return failed(s.db());
        }
        if ((!before && after.isEmpty()) || (before && rows::sameAccount(*before, after)))
            return store::Result::done();
        after.Geaendert = rows::stamp();
        const qint64 kunde = details.Kunde;
        if (store::Result r =
                after.isEmpty()
                    ? s.run(QStringLiteral("DELETE FROM Bankverbindungen WHERE Kunde = ?"), {kunde})
                    : s.run(store::ledger::insertSql(tables::Bankverbindungen)
                                .replace(QStringLiteral("INSERT INTO"),
                                         QStringLiteral("INSERT OR REPLACE INTO")),
                            rows::kontoRow(after));
            !r)
            return r;
        int nr = 0;
        if (store::Result r = s.nextNr(tables::Verlauf, &nr); !r)
            return r;
        if (store::Result r = s.run(store::ledger::insertSql(tables::Verlauf),
                                    rows::verlaufRow(nr, details.Kunde, before ? &*before : nullptr,
                                                     after, after.Geaendert, store::thisDesk()));
            !r)
            return r;
        return s.commit();
    }

    store::Result record(Dateierstellung& making) override
    {
        FileSession s(m_path);
        if (store::Result r = s.begin(true); !r)
            return r;
        if (store::Result r = payout::file::ensureLedger(s.db()); !r)
            return r;
        if (store::Result r = s.nextNr(tables::Dateien, &making.Nr); !r)
            return r;
        if (store::Result r =
                s.run(store::ledger::insertSql(tables::Dateien), rows::dateiRow(making));
            !r)
            return r;
        return s.commit();
    }

private:
    QString m_path;
};

} // namespace

std::unique_ptr<BankStore> fileBank(const QString& path)
{
    return std::make_unique<FileBank>(path);
}

} // namespace bank
