#pragma once

#include "core/server/pgconnection.h"
#include "core/server/pgwait.h"
#include "core/store/ledgertables.h"
#include "core/store/result.h"

#include <QString>

// A transaction on a server of its own, as the ledger's reads and writes and
// those beside the ledger use it.
namespace payout::session {

namespace pg = ::server::pg;

// How long a run waits for the writes to Kunden that began before it; a
// desk's write takes a moment, so a longer wait means a bulk operation.
inline constexpr const char* LockWait = "3s";

// One transaction on a connection of its own, rolled back unless committed.
class Session
{
public:
    enum class Kind
    {
        Reading, // one snapshot, nothing written, nobody waited for
        Writing
    };

    explicit Session(const QString& uri);
    ~Session()
    {
        if (m_conn && PQtransactionStatus(m_conn.get()) != PQTRANS_IDLE)
            PQclear(PQexec(m_conn.get(), "ROLLBACK"));
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PGconn* conn() const { return m_conn.get(); }
    const QString& display() const { return m_display; }

    // Connects and begins; the texts come back as written, whatever the
    // server's settings for dates and numbers say.
    store::Result begin(Kind kind)
    {
        if (!m_conn)
            return m_opened;
        QByteArray sql =
            kind == Kind::Reading ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN";
        sql += "; SET LOCAL DateStyle = 'ISO'; SET LOCAL extra_float_digits = 3; "
               "SET LOCAL lock_timeout = '";
        sql += LockWait;
        sql += '\'';
        return exec(sql.constData());
    }

    // Runs statements without values.
    store::Result exec(const char* sql)
    {
        pg::Answer answer = pg::exec(m_conn.get(), sql);
        return checked(answer, PGRES_COMMAND_OK);
    }
    // Runs one statement with values; result receives its answer.
    store::Result exec(const QByteArray& sql, const pg::Params& params, pg::Result* result,
                       ExecStatusType expected)
    {
        pg::Answer answer = params.exec(m_conn.get(), sql.constData());
        store::Result ran = checked(answer, expected);
        if (result)
            *result = std::move(answer.result);
        return ran;
    }

    store::Result commit()
    {
        pg::Answer answer = pg::exec(m_conn.get(), "COMMIT");
        if (store::Result ran = checked(answer, PGRES_COMMAND_OK); !ran)
            return ran;
        // A transaction that failed meanwhile ends in ROLLBACK.
        if (qstrcmp(PQcmdStatus(answer.result.get()), "COMMIT") != 0)
            return store::Result::failed(store::EngineError(
                -1, QStringLiteral("Der Server hat nichts gebucht."), QStringLiteral("25P02")));
        return store::Result::done();
    }

private:
    store::Result checked(const pg::Answer& answer, ExecStatusType expected) const
    {
        switch (answer.ending) {
        case pg::Ending::Answered:
            break;
        case pg::Ending::Cancelled:
            return store::Result::failed(store::EngineError(
                -1, QStringLiteral("Der Vorgang wurde abgebrochen; es wurde nichts gebucht."),
                QStringLiteral("57014")));
        case pg::Ending::NoAnswer:
            return store::Result::failed(store::EngineError(
                -1,
                pg::lostText(m_display,
                             QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.")),
                QStringLiteral("08006")));
        }
        if (pg::succeeded(answer.result.get(), expected))
            return store::Result::done();
        return store::Result::failed(pg::engineError(answer.result.get(), m_conn.get()));
    }

    QString m_display;
    store::Result m_opened;
    pg::Connection m_conn;
};

// A row of a statement's result in text form.
class Cells
{
public:
    Cells(const PGresult* result, int row) : m_result(result), m_row(row) {}
    bool isNull(int column) const { return PQgetisnull(m_result, m_row, column); }
    QString string(int column) const
    {
        if (isNull(column))
            return QString();
        return QString::fromUtf8(PQgetvalue(m_result, m_row, column),
                                 PQgetlength(m_result, m_row, column));
    }
    // The value's bytes as the server sent them, UTF-8.
    QByteArrayView text(int column) const
    {
        return QByteArrayView(PQgetvalue(m_result, m_row, column),
                              PQgetlength(m_result, m_row, column));
    }
    qint64 integer(int column) const
    {
        return QByteArray(PQgetvalue(m_result, m_row, column)).toLongLong();
    }
    double real(int column) const
    {
        return QByteArray(PQgetvalue(m_result, m_row, column)).toDouble();
    }

private:
    const PGresult* m_result;
    int m_row;
};

// Reads every row of a table in the order of its key: read(cells) takes each.
template <typename Read>
store::Result readRows(Session& s, const store::ledger::Table& table, Read read)
{
    pg::Result result;
    if (store::Result ran = s.exec(store::ledger::selectSql(table).toUtf8(), pg::Params(), &result,
                                   PGRES_TUPLES_OK);
        !ran)
        return ran;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        read(Cells(result.get(), row));
    return store::Result::done();
}

} // namespace payout::session
