#include "core/bank/bankrows.h"
#include "core/bank/bankstore.h"
#include "core/payout/fileledger.h"
#include "core/store/banktables.h"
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

class StatementRow : public rows::RowView
{
public:
    explicit StatementRow(const sqlite::Statement& stmt) : m_stmt(stmt) {}
    QString string(int column) const override { return m_stmt.string(column); }
    qint64 integer(int column) const override { return m_stmt.integer(column); }

private:
    const sqlite::Statement& m_stmt;
};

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

// One transaction on a connection of its own.
class FileSession : public rows::Session
{
public:
    explicit FileSession(const QString& path) : m_conn(path, SQLITE_OPEN_READWRITE) {}
    ~FileSession() override
    {
        if (m_open)
            m_conn.exec("ROLLBACK");
    }
    FileSession(const FileSession&) = delete;
    FileSession& operator=(const FileSession&) = delete;

    store::Result begin(bool writing) override
    {
        if (!m_conn.isOpen())
            return store::Result::failed(m_conn.error());
        if (!m_conn.exec(writing ? "BEGIN IMMEDIATE" : "BEGIN"))
            return failed(db());
        m_open = true;
        return writing ? payout::file::ensureLedger(db()) : store::Result::done();
    }

    store::Result hasTables(bool* has) override
    {
        sqlite::Statement count(db(), tables::countSql(kunden::Engine::File).toUtf8());
        if (count.step() != SQLITE_ROW)
            return failed(db());
        *has = count.integer(0) == qint64(tables::All.size());
        return store::Result::done();
    }

    store::Result readTable(const tables::Table& table,
                            const std::function<void(const rows::RowView&)>& read) override
    {
        return select(store::ledger::selectSql(table), {}, read);
    }

    store::Result kontoOf(qint32 kunde, std::optional<Bankverbindung>& konto) override
    {
        konto.reset();
        return select(QStringLiteral("SELECT %1 FROM Bankverbindungen WHERE Kunde = ?")
                          .arg(store::ledger::columnList(tables::Bankverbindungen)),
                      {qint64(kunde)},
                      [&](const rows::RowView& row) { konto = rows::kontoFrom(row); });
    }

    store::Result run(const QString& sql, const std::vector<rows::Cell>& row) override
    {
        sqlite::Statement stmt(db(), sql.toUtf8());
        if (!stmt.isValid())
            return failed(db());
        bindRow(stmt, row);
        return stmt.step() == SQLITE_DONE ? store::Result::done() : failed(db());
    }

    QString replaceSql() const override
    {
        return store::ledger::insertSql(tables::Bankverbindungen)
            .replace(QStringLiteral("INSERT INTO"), QStringLiteral("INSERT OR REPLACE INTO"));
    }

    store::Result nextNr(const tables::Table& table, int* nr) override
    {
        return select(QStringLiteral("SELECT coalesce(max(Nr), 0) + 1 FROM %1")
                          .arg(QLatin1String(table.name)),
                      {}, [&](const rows::RowView& row) { *nr = int(row.integer(0)); });
    }

    store::Result commit() override
    {
        if (!m_conn.exec("COMMIT"))
            return failed(db());
        m_open = false;
        return store::Result::done();
    }

private:
    sqlite3* db() const { return m_conn.handle(); }

    store::Result select(const QString& sql, const std::vector<rows::Cell>& values,
                         const std::function<void(const rows::RowView&)>& read)
    {
        sqlite::Statement stmt(db(), sql.toUtf8());
        if (!stmt.isValid())
            return failed(db());
        bindRow(stmt, values);
        const StatementRow row(stmt);
        int rc;
        while ((rc = stmt.step()) == SQLITE_ROW)
            read(row);
        return rc == SQLITE_DONE ? store::Result::done() : failed(db());
    }

    sqlite::Connection m_conn;
    bool m_open = false;
};

} // namespace

std::unique_ptr<BankStore> fileBank(const QString& path)
{
    return rows::storeOver([path] { return std::make_unique<FileSession>(path); });
}

} // namespace bank
