#include "core/server/pgbackend.h"

#include "core/customers/recruiterrules.h"
#include "core/messages/catalogue.h"
#include "core/server/pgrows.h"
#include "core/server/pgwait.h"
#include "core/server/rules.h"
#include "core/store/bulkstep.h"
#include "core/store/enginetext.h"
#include "core/store/ledgertables.h"
#include "core/store/loader.h"
#include "core/store/nextid.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace server {

using store::EngineError;
using store::Outcome;
using store::Result;

namespace {

constexpr int DefaultReconnectMs = 2000;

// Every write waits at most this long for the other desks' lock. A desk's
// write takes the writers' advisory lock, on which the desks and the
// recruiter rules' trigger serialise, and then the table lock its statements
// take anyway, so that it reads only after a bulk operation has ended;
// VACUUM, ANALYZE and the row writes of other sessions go on beside it. A
// bulk operation keeps the table to itself (EXCLUSIVE conflicts with every
// writer's ROW EXCLUSIVE) and loads old rows past the trigger, so it never
// waits for the advisory lock; taking it first would let a script's write,
// holding ROW EXCLUSIVE while its trigger waits for that lock, deadlock it.
const QByteArray BeginWritersText = "BEGIN; SET LOCAL lock_timeout = '10s'; "
                                    "SELECT pg_catalog.pg_advisory_xact_lock(" +
                                    QByteArray::number(WriterLockKey) +
                                    "); LOCK TABLE Kunden IN ROW EXCLUSIVE MODE";
const char* const BeginWriters = BeginWritersText.constData();
const QByteArray BeginExclusiveText = QByteArray("BEGIN; SET LOCAL lock_timeout = '10s'; "
                                                 "LOCK TABLE Kunden IN EXCLUSIVE MODE; ") +
                                      bulkLoadSql();
const char* const BeginExclusive = BeginExclusiveText.constData();

bool isTrue(const PGresult* result)
{
    return PQntuples(result) == 1 && PQgetvalue(result, 0, 0)[0] == 't';
}

// Binds one column of the record.
void addColumn(pg::Params& params, const Kundensatz& k, int column)
{
    switch (kunden::column(column).kind) {
    case kunden::Kind::Key:
    case kunden::Kind::Reference:
        params.addInt(kunden::fieldOf<qint32>(k, column));
        break;
    case kunden::Kind::Flag:
        params.addInt(kunden::fieldOf<bool>(k, column) ? 1 : 0);
        break;
    case kunden::Kind::Text:
        params.addText(kunden::fieldOf<QString>(k, column));
        break;
    case kunden::Kind::Number:
        params.addDouble(kunden::fieldOf<double>(k, column));
        break;
    case kunden::Kind::Date:
        params.addDate(kunden::fieldOf<QDate>(k, column));
        break;
    }
}

} // namespace

const char* PgBackend::listenSql()
{
    // A desk's session is idle by its nature while it waits for the others'
    // changes; the setting is there from version 14 on. A store without the
    // ledger has nobody who tells of runs, which costs nothing.
    static const QByteArray sql =
        QByteArray("SELECT pg_catalog.set_config(name, '0', false) FROM pg_catalog.pg_settings "
                   "WHERE name = 'idle_session_timeout'; "
                   "LISTEN kunden; LISTEN ") +
        store::ledger::NoticeChannel;
    return sql.constData();
}

PgBackend::PgBackend(pg::Connection conn, pg::ConnectOptions options, QString display, QString uri)
    : m_conn(std::move(conn)), m_options(std::move(options)), m_display(std::move(display)),
      m_uri(std::move(uri))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(DefaultReconnectMs);
    QObject::connect(&m_retry, &QTimer::timeout, &m_context, [this] { startAttempt(); });
    m_attemptTimeout.setSingleShot(true);
    QObject::connect(&m_attemptTimeout, &QTimer::timeout, &m_context, [this] {
        // The server does not answer: the next attempt begins anew.
        stopWatching();
        m_attempting = false;
        m_retry.start();
    });
    if (!QCoreApplication::instance())
        return;
    m_read = std::make_unique<QSocketNotifier>(QSocketNotifier::Read);
    m_write = std::make_unique<QSocketNotifier>(QSocketNotifier::Write);
    QObject::connect(m_read.get(), &QSocketNotifier::activated, &m_context, [this] {
        if (m_attempting)
            pollAttempt();
        else
            onReadable();
    });
    QObject::connect(m_write.get(), &QSocketNotifier::activated, &m_context, [this] {
        if (m_attempting)
            pollAttempt();
    });
    if (setSocket(*m_read))
        m_read->setEnabled(true);
}

PgBackend::~PgBackend()
{
    stopWatching();
}

void PgBackend::setReconnectInterval(int milliseconds)
{
    m_retry.setInterval(milliseconds);
}

bool PgBackend::isConnected() const
{
    return !m_lost && !m_attempting && PQstatus(m_conn.get()) == CONNECTION_OK;
}

bool PgBackend::setSocket(QSocketNotifier& notifier)
{
    const int socket = PQsocket(m_conn.get());
    if (socket < 0)
        return false;
    notifier.setSocket(socket);
    return true;
}

void PgBackend::stopWatching()
{
    m_attemptTimeout.stop();
    if (m_read) {
        m_read->setEnabled(false);
        m_write->setEnabled(false);
    }
}

// The connection

store::EngineError PgBackend::lostError(const QString& reason) const
{
    const QString original = pg::withoutUsers(reason, QString::fromUtf8(PQuser(m_conn.get())));
    const QString lost = QStringLiteral("08006");
    return {-1, pg::lostText(m_display, pg::explainedFailure(lost, original, QString())), lost};
}

void PgBackend::markLost()
{
    stopWatching();
    const bool wasThere = !m_lost;
    m_lost = true;
    m_attempting = false;
    if (m_read && !m_retry.isActive())
        m_retry.start();
    if (wasThere)
        tellConnectionState();
}

bool PgBackend::reattach()
{
    pg::Result listen(PQexec(m_conn.get(), listenSql()));
    if (!pg::succeeded(listen.get(), PGRES_COMMAND_OK))
        return false;
    m_lost = false;
    m_attempting = false;
    m_retry.stop();
    // What the others changed while the connection was away was not told;
    // the row versions show it. The IDs told before stay changed. Runs may
    // have been booked meanwhile too.
    m_checkVersions = true;
    m_ledgerRun = 0;
    if (m_read && setSocket(*m_read))
        m_read->setEnabled(true);
    tellConnectionState();
    return true;
}

void PgBackend::tellConnectionState()
{
    if (!m_callback || m_stateQueued || !m_read)
        return;
    m_stateQueued = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_stateQueued = false;
            if (!m_callback)
                return;
            // The callback may end this back end.
            const std::function<void()> callback = m_callback;
            callback();
        },
        Qt::QueuedConnection);
}

Result PgBackend::reconnectNow()
{
    if (m_waiting) {
        m_interruption = Interruption::Busy;
        return Result::failed(statementFailure(nullptr));
    }
    stopWatching();
    m_attempting = false;
    m_retry.stop();
    // The connection is made through the waiting service, as a statement's
    // answer is awaited: the windows go on painting, and a server that takes
    // the connection but does not answer (stopped, or a dead network) holds
    // nobody longer than the connection's timeout, or "Abbrechen".
    pg::Ending ending = pg::Ending::Answered;
    if (PQresetStart(m_conn.get())) {
        m_waiting = true;
        ending = pg::awaitConnection(m_conn.get(), m_options.connectTimeout() * 1000);
        m_waiting = false;
    }
    if (ending != pg::Ending::Answered) {
        m_interruption =
            ending == pg::Ending::Cancelled ? Interruption::Cancelled : Interruption::NoAnswer;
        const EngineError error = statementFailure(nullptr);
        markLost();
        return Result::failed(error);
    }
    if (PQstatus(m_conn.get()) != CONNECTION_OK || !reattach()) {
        const EngineError error = lostError(pg::oneLine(PQerrorMessage(m_conn.get())));
        markLost();
        return Result::failed(error);
    }
    return Result::done();
}

Result PgBackend::ready()
{
    if (isConnected())
        return Result::done();
    return reconnectNow();
}

EngineError PgBackend::failure(const PGresult* result)
{
    if (!pg::connectionLost(result, m_conn.get()))
        return pg::engineError(result, m_conn.get());
    EngineError lost = pg::engineError(result, m_conn.get());
    markLost();
    // An error of the library itself reads as a lost connection whatever it says.
    if (lost.code.isEmpty()) {
        const char* primary =
            result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        return lostError(pg::oneLine(primary ? primary : PQerrorMessage(m_conn.get())));
    }
    // The server's reason (a shutdown, a restart) in German, with its text.
    lost.description = pg::lostText(m_display, lost.description);
    return lost;
}

void PgBackend::startAttempt()
{
    if (!m_lost || m_attempting || !m_read)
        return;
    ++m_attempts;
    if (!PQresetStart(m_conn.get())) {
        m_retry.start();
        return;
    }
    m_attempting = true;
    // A connection just begun waits until its socket can be written.
    m_attemptState = PGRES_POLLING_WRITING;
    m_attemptTimeout.start(m_options.connectTimeout() * 1000);
    m_read->setEnabled(false);
    if (!setSocket(*m_write)) {
        m_attemptTimeout.stop();
        m_attempting = false;
        m_retry.start();
        return;
    }
    m_write->setEnabled(true);
}

void PgBackend::pollAttempt()
{
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    m_attemptState = PQresetPoll(m_conn.get());
    switch (m_attemptState) {
    case PGRES_POLLING_OK:
        m_attemptTimeout.stop();
        if (!reattach())
            markLost();
        return;
    case PGRES_POLLING_READING:
    case PGRES_POLLING_WRITING: {
        QSocketNotifier& notifier = m_attemptState == PGRES_POLLING_READING ? *m_read : *m_write;
        if (setSocket(notifier)) {
            notifier.setEnabled(true);
            return;
        }
        [[fallthrough]];
    }
    default:
        m_attemptTimeout.stop();
        m_attempting = false;
        m_retry.start();
        return;
    }
}

// The other programs' changes

void PgBackend::onReadable()
{
    if (!PQconsumeInput(m_conn.get()) || PQstatus(m_conn.get()) == CONNECTION_BAD) {
        markLost();
        return;
    }
    drainNotifications();
}

void PgBackend::drainNotifications()
{
    if (m_lost || m_attempting)
        return;
    const int own = PQbackendPID(m_conn.get());
    bool any = false;
    while (PGnotify* n = PQnotifies(m_conn.get())) {
        // The payout window books on connections of its own and knows the
        // runs it booked by their numbers.
        if (qstrcmp(n->relname, store::ledger::NoticeChannel) == 0) {
            bool ok = false;
            const qint32 run = QByteArray(n->extra).toInt(&ok);
            m_ledgerRun = store::joinedRuns(m_ledgerRun, ok && run > 0 ? run : 0);
            any = true;
        }
        // This program's own writes are in its copy already.
        if (n->be_pid != own && qstrcmp(n->relname, "kunden") == 0) {
            any = true;
            const QByteArray payload(n->extra);
            if (payload.isEmpty() || payload == "*") {
                m_changedWhole = true;
            } else {
                for (const QByteArray& part : payload.split(',')) {
                    bool ok = false;
                    const qint32 id = part.toInt(&ok);
                    if (ok)
                        m_changedIds.insert(id);
                    else
                        m_changedWhole = true;
                }
            }
        }
        PQfreemem(n);
    }
    if (any)
        scheduleCallback();
}

bool PgBackend::changesTold() const
{
    return m_changedWhole || !m_changedIds.isEmpty() || m_ledgerRun;
}

void PgBackend::scheduleCallback()
{
    if (!m_callback || m_callbackQueued || !m_read || !changesTold())
        return;
    m_callbackQueued = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_callbackQueued = false;
            if (!m_callback || !changesTold())
                return;
            // The callback may end this back end.
            const std::function<void()> callback = m_callback;
            callback();
        },
        Qt::QueuedConnection);
}

void PgBackend::setOutsideChangeCallback(std::function<void()> callback)
{
    m_callback = std::move(callback);
    scheduleCallback();
}

store::OutsideChanges PgBackend::takeOutsideChanges()
{
    if (isConnected()) {
        if (PQconsumeInput(m_conn.get()))
            drainNotifications();
        else
            markLost();
    }
    store::OutsideChanges changes;
    changes.whole = m_changedWhole;
    if (!changes.whole) {
        changes.ids = QVector<qint32>(m_changedIds.cbegin(), m_changedIds.cend());
        std::sort(changes.ids.begin(), changes.ids.end());
        changes.checkVersions = m_checkVersions;
    }
    m_changedWhole = false;
    m_checkVersions = false;
    m_changedIds.clear();
    return changes;
}

std::optional<qint32> PgBackend::takeLedgerChange()
{
    return std::exchange(m_ledgerRun, std::nullopt);
}

namespace {

// The values of a one-dimensional array of integers in the server's binary
// form, each handed to take with its index; false when the value is no such
// array of count values or holds a NULL.
template <typename Take> bool readIntArray(const char* data, int size, qsizetype count, Take take)
{
    if (count == 0)
        return true;
    constexpr int Header = 5 * 4;
    if (size < Header || pg::readInt32(data) != 1 || pg::readInt32(data + 12) != count ||
        qint64(size) != Header + qint64(count) * 8)
        return false;
    const char* element = data + Header;
    for (qsizetype i = 0; i < count; ++i, element += 8) {
        if (pg::readInt32(element) != 4)
            return false;
        take(i, pg::readInt32(element + 4));
    }
    return true;
}

} // namespace

Result PgBackend::rowVersions(QVector<store::RowVersion>& rows)
{
    rows.clear();
    if (const Result connected = ready(); !connected)
        return connected;
    // Two arrays in one row: eight bytes a customer on the way, where a row
    // of its own would cost a result entry for each value.
    const pg::Params none;
    pg::Result result =
        exchange("SELECT count(*)::int4, pg_catalog.array_agg(ID), pg_catalog.array_agg(Version) "
                 "FROM (SELECT ID, Version FROM Kunden ORDER BY ID) AS t",
                 &none, true);
    drainNotifications();
    if (m_interruption != Interruption::None || !pg::succeeded(result.get(), PGRES_TUPLES_OK) ||
        PQntuples(result.get()) != 1 || PQnfields(result.get()) != 3) {
        return Result::failed(statementFailure(result.get()));
    }
    const qint32 count = pg::readInt32(PQgetvalue(result.get(), 0, 0));
    rows.resize(count);
    const auto column = [&](int field, auto take) {
        return count == 0 || (!PQgetisnull(result.get(), 0, field) &&
                              readIntArray(PQgetvalue(result.get(), 0, field),
                                           PQgetlength(result.get(), 0, field), count, take));
    };
    if (!column(1, [&](qsizetype i, qint32 id) { rows[i].id = id; }) ||
        !column(2, [&](qsizetype i, qint32 version) { rows[i].version = version; })) {
        rows.clear();
        return Result::failed(
            store::ConversionError,
            QStringLiteral("Der Server sendet die Versionen der Kunden in unbekannter Form."));
    }
    const auto byId = [](const store::RowVersion& a, const store::RowVersion& b) {
        return a.id < b.id;
    };
    if (!std::is_sorted(rows.cbegin(), rows.cend(), byId))
        std::sort(rows.begin(), rows.end(), byId);
    // A connection made anew before the read needs no second look.
    m_checkVersions = false;
    return Result::done();
}

// Statements and transactions

pg::Result PgBackend::exchange(const char* sql, const pg::Params* params, bool binary)
{
    // The wait runs the event loop; nothing there may send a statement on
    // this connection meanwhile.
    if (m_waiting) {
        m_interruption = Interruption::Busy;
        return {};
    }
    m_waiting = true;
    const bool watching = m_read && m_read->isEnabled();
    if (watching)
        m_read->setEnabled(false);
    const bool withDeadline = !m_withoutDeadline;
    pg::Answer answer = params ? params->exec(m_conn.get(), sql, binary, withDeadline)
                               : pg::exec(m_conn.get(), sql, withDeadline);
    m_waiting = false;
    switch (answer.ending) {
    case pg::Ending::Answered:
        m_interruption = Interruption::None;
        break;
    case pg::Ending::Cancelled:
        m_interruption = Interruption::Cancelled;
        break;
    case pg::Ending::NoAnswer:
        m_interruption = Interruption::NoAnswer;
        break;
    }
    if (watching && PQstatus(m_conn.get()) == CONNECTION_OK)
        m_read->setEnabled(true);
    return std::move(answer.result);
}

EngineError PgBackend::statementFailure(const PGresult* result)
{
    switch (m_interruption) {
    case Interruption::None:
        break;
    case Interruption::Busy:
        return {-1, QStringLiteral("Der Server ist noch mit dem vorigen Vorgang beschäftigt."),
                QStringLiteral("55006")};
    case Interruption::Cancelled:
        // When the server did not take the cancel either, the connection was ended.
        if (PQstatus(m_conn.get()) == CONNECTION_BAD)
            markLost();
        return {-1, QStringLiteral("Der Vorgang wurde abgebrochen; es wurde nichts gespeichert."),
                QStringLiteral("57014")};
    case Interruption::NoAnswer:
        markLost();
        return lostError(QStringLiteral("Der Server hat nicht rechtzeitig geantwortet."));
    }
    return failure(result);
}

Result PgBackend::run(pg::Result& result, const char* sql, const pg::Params& params,
                      ExecStatusType expected, bool binary)
{
    result = exchange(sql, &params, binary);
    // A statement the server finished although the user cancelled it ends
    // the operation all the same.
    if (m_interruption == Interruption::Cancelled || !pg::succeeded(result.get(), expected))
        return Result::failed(statementFailure(result.get()));
    return Result::done();
}

Result PgBackend::transaction(Lock lock, const Body& body, bool bulk)
{
    const auto reach = [bulk](store::BulkStep step) {
        if (bulk)
            store::reachBulkStep(step);
    };
    const auto rollback = [this] {
        if (PQstatus(m_conn.get()) == CONNECTION_OK &&
            PQtransactionStatus(m_conn.get()) != PQTRANS_IDLE)
            exchange("ROLLBACK", nullptr);
        drainNotifications();
    };
    reach(store::BulkStep::BeforeTransaction);
    if (const Result connected = ready(); !connected)
        return connected;
    // The bulk operations may run long; a user can still cancel them.
    m_withoutDeadline = lock == Lock::Exclusive;
    const auto deadlineBack = qScopeGuard([this] { m_withoutDeadline = false; });
    const char* begin = lock == Lock::Writers ? BeginWriters : BeginExclusive;
    pg::Result result = exchange(begin, nullptr);
    if (!pg::succeeded(result.get(), PGRES_COMMAND_OK) && m_interruption == Interruption::None &&
        pg::connectionLost(result.get(), m_conn.get())) {
        // Nothing was written yet: once more on a new connection. A server
        // that did not answer is not asked again.
        if (const Result connected = reconnectNow(); !connected)
            return connected;
        result = exchange(begin, nullptr);
    }
    if (m_interruption == Interruption::Cancelled ||
        !pg::succeeded(result.get(), PGRES_COMMAND_OK)) {
        const EngineError error = statementFailure(result.get());
        rollback();
        return Result::failed(error);
    }
    reach(store::BulkStep::BeforeStatement);
    Result written = body();
    if (written.outcome == Outcome::Failed)
        written.outcome =
            ruleOutcome(written.error.code); // a refusal by the recruiter rules' trigger
    if (written.outcome != Outcome::Done) {
        rollback();
        return written;
    }
    reach(store::BulkStep::BeforeCommit);
    // A COMMIT the server finished counts, even when the user cancelled it meanwhile.
    result = exchange("COMMIT", nullptr);
    if (!pg::succeeded(result.get(), PGRES_COMMAND_OK) ||
        qstrcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
        EngineError error;
        if (pg::succeeded(result.get(), PGRES_COMMAND_OK))
            error = {-1, QStringLiteral("Der Server hat nichts gespeichert."),
                     QStringLiteral("25P02")};
        else
            error = statementFailure(result.get());
        if (PQstatus(m_conn.get()) == CONNECTION_BAD) {
            // The server may have saved it before the connection went: the
            // copy learns which from the server once the connection is back,
            // for a connection made anew reads what changed.
            error =
                lostError(QStringLiteral("Ob die Änderung gespeichert wurde, ist nicht bekannt; "
                                         "die Kunden werden neu gelesen, sobald der Server "
                                         "wieder antwortet."));
            error.code = QStringLiteral("08007");
        }
        rollback();
        return Result::failed(error);
    }
    drainNotifications();
    reach(store::BulkStep::AfterCommit);
    return Result::done();
}

namespace {

// The condition that holds only while the row of held.record.ID still holds
// held's values in held.columns, each read as the record reads it (a NULL
// Von as 0, an infinite date as none), so that a value the record cannot
// give back does not refuse every write; the values are bound from params'
// next place on.
QString heldCondition(const store::HeldRow& held, pg::Params& params)
{
    params.addInt(held.record.ID);
    QString condition = QStringLiteral("ID = $%1").arg(params.count());
    for (int column = 0; column < kunden::FieldCount; ++column) {
        if (column == kunden::ID || !kunden::contains(held.columns, column))
            continue;
        addColumn(params, held.record, column);
        const QString value = QStringLiteral("$%1").arg(params.count());
        const QString name = kunden::columnName(column);
        condition += QStringLiteral(" AND ");
        switch (kunden::column(column).kind) {
        case kunden::Kind::Flag:
            condition += QStringLiteral("(COALESCE(%1, 0) <> 0) = (%2 <> 0)").arg(name, value);
            break;
        case kunden::Kind::Number:
        case kunden::Kind::Reference:
            condition += QStringLiteral("COALESCE(%1, 0) = %2").arg(name, value);
            break;
        case kunden::Kind::Date:
            condition += QStringLiteral("(CASE WHEN isfinite(%1) THEN %1 END) IS NOT DISTINCT "
                                        "FROM %2")
                             .arg(name, value);
            break;
        case kunden::Kind::Key:
        case kunden::Kind::Text:
            condition += QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(name, value);
            break;
        }
    }
    return condition;
}

} // namespace

Result PgBackend::checkHeld(const store::HeldRow& held)
{
    pg::Params params;
    QString sql = QStringLiteral("SELECT 1 FROM Kunden WHERE ") + heldCondition(held, params);
    // Inside a write the row stays as it was found until the write ends,
    // whoever else writes to it.
    if (PQtransactionStatus(m_conn.get()) == PQTRANS_INTRANS)
        sql += QStringLiteral(" FOR UPDATE");
    pg::Result result;
    if (const Result read = run(result, sql.toUtf8().constData(), params, PGRES_TUPLES_OK); !read)
        return read;
    return PQntuples(result.get()) == 1 ? Result::done() : Result::changedMeanwhile();
}

namespace {

// The recruiter rules' lookup on the table as the write's transaction sees
// it, under the writers' lock; a statement that fails leaves its error.
class TableLookup final : public recruiters::Lookup
{
public:
    using Query = std::function<bool(pg::Result&, const char*, const pg::Params&)>;
    explicit TableLookup(Query query) : m_query(std::move(query)) {}

    // The rules walk up from a recruiter to the recruiters above him: the
    // first question reads the whole chain in one statement, the walk's
    // next ones are answered from it.
    std::optional<qint32> recruiterOf(qint32 id) const override
    {
        if (const auto known = m_chain.constFind(id); known != m_chain.cend())
            return *known;
        pg::Result result;
        if (!ask(result,
                 "WITH RECURSIVE chain(id, von) AS (SELECT ID, COALESCE(Von, 0) FROM Kunden "
                 "WHERE ID = $1 UNION SELECT k.ID, COALESCE(k.Von, 0) FROM Kunden k JOIN chain "
                 "c ON k.ID = c.von WHERE c.von <> 0) SELECT id, von FROM chain",
                 id))
            return std::nullopt;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            m_chain.insert(QByteArray(PQgetvalue(result.get(), row, 0)).toInt(),
                           QByteArray(PQgetvalue(result.get(), row, 1)).toInt());
        return m_chain.value(id, 0); // 0 for no row
    }
    std::optional<bool> hasRecruits(qint32 id) const override
    {
        pg::Result result;
        if (!ask(result, "SELECT EXISTS (SELECT 1 FROM Kunden WHERE Von = $1)", id))
            return std::nullopt;
        return isTrue(result.get());
    }

private:
    bool ask(pg::Result& result, const char* sql, qint32 id) const
    {
        pg::Params params;
        params.addInt(id);
        return m_query(result, sql, params);
    }

    Query m_query;
    mutable QHash<qint32, qint32> m_chain;
};

} // namespace

Result PgBackend::largestId(qint64* largest, bool withKunden)
{
    // The ledger's tables as the store has them: none before its schema
    // version 3.
    pg::Result result;
    if (const Result read = run(result,
                                "SELECT pg_catalog.to_regclass('posten') IS NOT NULL, "
                                "pg_catalog.to_regclass('auszahlungen') IS NOT NULL",
                                pg::Params(), PGRES_TUPLES_OK);
        !read)
        return read;
    const bool posten = PQgetvalue(result.get(), 0, 0)[0] == 't';
    const bool paid = PQgetvalue(result.get(), 0, 1)[0] == 't';
    QString sql = QStringLiteral("(%1)").arg(store::ledger::largestIdSql(posten, paid));
    if (withKunden)
        sql = QStringLiteral("GREATEST((SELECT COALESCE(MAX(ID), 0) FROM Kunden), %1)").arg(sql);
    const QByteArray query = QStringLiteral("SELECT (%1)::int8").arg(sql).toUtf8();
    if (Result read = run(result, query.constData(), pg::Params(), PGRES_TUPLES_OK); !read) {
        // A role that was not given the ledger's rights after the upgrade.
        if (read.error.code == QLatin1String("42501") && !withKunden)
            read.error.description =
                QStringLiteral("Die Rolle dieser Verbindung darf das Auszahlungsbuch (Posten, "
                               "Auszahlungen) in der Datenbank %1 nicht lesen; ohne es bekommt "
                               "kein neuer Kunde eine ID. Der Administrator gibt ihr die Rechte, "
                               "die \"ravelon-db check\" als fehlend nennt.")
                    .arg(m_display);
        return read;
    }
    *largest = QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
    return Result::done();
}

Result PgBackend::checkRule(const Rule& rule)
{
    // The error of the last statement that failed.
    EngineError error;
    const TableLookup table(
        [this, &error](pg::Result& result, const char* sql, const pg::Params& params) {
            Result asked = run(result, sql, params, PGRES_TUPLES_OK);
            if (!asked)
                error = std::move(asked.error);
            return asked.ok();
        });
    const Outcome outcome = rule(table);
    return {outcome, std::move(error), {}};
}

// Reading

Result PgBackend::loadAll(QVector<Kundensatz>& rows, store::LoadDetail& detail)
{
    if (m_waiting) {
        // The copy would take the waiting statement's answer.
        m_interruption = Interruption::Busy;
        return Result::failed(statementFailure(nullptr));
    }
    if (const Result connected = ready(); !connected)
        return connected;
    for (int attempt = 0;; ++attempt) {
        QVector<Kundensatz> loaded;
        store::LoadDetail found;
        PGresult* failedResult = nullptr;
        const Result copied = pg::copyAll(m_conn.get(), loaded, found, &failedResult);
        pg::Result failed(failedResult);
        drainNotifications();
        if (copied) {
            qint64 ledgerId = 0;
            const Result ledger = largestId(&ledgerId, false);
            drainNotifications();
            if (!ledger)
                return ledger;
            found.largestLedgerId = qint32(ledgerId);
            rows = std::move(loaded);
            detail = std::move(found);
            return Result::done();
        }
        const bool lost = failed ? pg::connectionLost(failed.get(), m_conn.get())
                                 : PQstatus(m_conn.get()) == CONNECTION_BAD;
        if (!failed && !lost)
            return copied; // a value the record cannot hold; its error tells which
        if (lost && attempt == 0) {
            if (const Result connected = reconnectNow(); !connected)
                return connected;
            continue;
        }
        return Result::failed(failure(failed.get()));
    }
}

Result PgBackend::fetch(const QVector<qint32>& ids, QVector<Kundensatz>& rows)
{
    rows.clear();
    if (ids.isEmpty())
        return Result::done();
    if (const Result connected = ready(); !connected)
        return connected;
    pg::Params params;
    params.addIntArray(ids);
    const QByteArray sql = QStringLiteral("SELECT %1 FROM Kunden WHERE ID = ANY($1) ORDER BY ID")
                               .arg(pg::selectColumns())
                               .toUtf8();
    pg::Result result = exchange(sql.constData(), &params, true);
    if (!pg::succeeded(result.get(), PGRES_TUPLES_OK) && m_interruption == Interruption::None &&
        pg::connectionLost(result.get(), m_conn.get())) {
        if (const Result connected = reconnectNow(); !connected)
            return connected;
        result = exchange(sql.constData(), &params, true);
    }
    drainNotifications();
    if (m_interruption == Interruption::Cancelled ||
        !pg::succeeded(result.get(), PGRES_TUPLES_OK)) {
        return Result::failed(statementFailure(result.get()));
    }
    if (const store::Result read = pg::readResult(result.get(), rows); !read) {
        rows.clear();
        return read;
    }
    return Result::done();
}

// Writing

Result PgBackend::insert(Kundensatz& record)
{
    qint32 id = 0;
    qint32 version = 0;
    const Body body = [&]() {
        pg::Result result;
        // The largest ID plus one, under the lock: no other desk takes it
        // meanwhile, and a payout run waits for the lock on the table.
        qint64 largest = 0;
        if (const Result read = largestId(&largest, true); !read)
            return read;
        const std::optional<qint32> next = store::nextFreeId(largest);
        if (!next)
            return Result::failed(
                EngineError(-1, messages::text::noIdLeft(largest), QStringLiteral("22003")));
        id = *next;
        // No row has the new ID yet, but rows may name it as their
        // recruiter (left from a customer of that ID).
        const Result leads = checkRule([&](const recruiters::Lookup& table) {
            return recruiters::checkCreate(table, id, record.Von);
        });
        if (leads.outcome != Outcome::Done)
            return leads;
        pg::Params params;
        Kundensatz row = record;
        row.ID = id;
        for (int column = 0; column < kunden::FieldCount; ++column)
            addColumn(params, row, column);
        const QByteArray sql =
            QStringLiteral("INSERT INTO Kunden (%1) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                           "$10) RETURNING Version")
                .arg(kunden::columnNames(u", "))
                .toUtf8();
        if (const Result written = run(result, sql.constData(), params, PGRES_TUPLES_OK); !written)
            return written;
        version = pg::readInt32Text(result.get());
        return Result::done();
    };
    // A script's insert does not wait for the desks: it may take the ID
    // between the look and the insert. Once more, with the new largest ID.
    Result written = transaction(Lock::Writers, body);
    if (written.outcome == Outcome::Failed && written.error.code == QLatin1String("23505"))
        written = transaction(Lock::Writers, body);
    if (written.outcome == Outcome::Done) {
        record.ID = id;
        record.rowVersion = version;
    }
    return written;
}

Result PgBackend::update(const store::HeldRow& held, Kundensatz& changed, kunden::Columns columns)
{
    if (!(columns & store::AllColumns))
        return stillHeld(held);
    const qint32 id = held.record.ID;
    const bool vonChanges =
        kunden::contains(columns, kunden::Von) && changed.Von != held.record.Von;
    QVector<Kundensatz> now;
    const Result written = transaction(Lock::Writers, [&]() {
        // The row is locked from here on: nobody changes it before the update.
        const Result still = checkHeld(held);
        if (still.outcome != Outcome::Done)
            return still;
        if (vonChanges) {
            const Result rule = checkRule([&](const recruiters::Lookup& table) {
                return recruiters::checkReassign(table, id, changed.Von);
            });
            if (rule.outcome != Outcome::Done)
                return rule;
        }
        pg::Params params;
        params.addInt(id);
        QString sql = QStringLiteral("UPDATE Kunden SET ");
        for (int column = 0; column < kunden::FieldCount; ++column) {
            if (!kunden::contains(columns, column))
                continue;
            if (params.count() > 1)
                sql += QStringLiteral(", ");
            addColumn(params, changed, column);
            sql += QStringLiteral("%1 = $%2").arg(kunden::columnName(column)).arg(params.count());
        }
        // The row as it now is: the columns not written as the others wrote them.
        sql += QStringLiteral(" WHERE ID = $1 RETURNING ") + pg::selectColumns();
        pg::Result result;
        if (const Result returned =
                run(result, sql.toUtf8().constData(), params, PGRES_TUPLES_OK, true);
            !returned)
            return returned;
        if (PQntuples(result.get()) != 1)
            return Result::changedMeanwhile();
        if (const Result read = pg::readResult(result.get(), now); !read)
            return read;
        return Result::done();
    });
    if (written.outcome == Outcome::Done)
        changed = now.constFirst();
    return written;
}

Result PgBackend::stillHeld(const store::HeldRow& held)
{
    if (const Result connected = ready(); !connected)
        return connected;
    Result still = checkHeld(held);
    if (still.outcome == Outcome::Failed && m_lost && m_interruption == Interruption::None) {
        // A read alone: once more on a new connection.
        if (const Result connected = reconnectNow(); !connected)
            return connected;
        still = checkHeld(held);
    }
    drainNotifications();
    return still;
}

Result PgBackend::remove(const store::HeldRow& held)
{
    return transaction(Lock::Writers, [&]() {
        const Result still = checkHeld(held);
        if (still.outcome != Outcome::Done)
            return still;
        const Result recruits = checkRule([&](const recruiters::Lookup& table) {
            return recruiters::checkDelete(table, held.record.ID);
        });
        if (recruits.outcome != Outcome::Done)
            return recruits;
        pg::Params params;
        params.addInt(held.record.ID);
        pg::Result result;
        if (const Result deleted =
                run(result, "DELETE FROM Kunden WHERE ID = $1", params, PGRES_COMMAND_OK);
            !deleted)
            return deleted;
        return qstrcmp(PQcmdTuples(result.get()), "1") == 0 ? Result::done()
                                                            : Result::changedMeanwhile();
    });
}

Result PgBackend::deleteAll()
{
    return transaction(
        Lock::Exclusive,
        [&]() {
            pg::Result result;
            return run(result, "DELETE FROM Kunden", pg::Params(), PGRES_COMMAND_OK);
        },
        true);
}

Result PgBackend::clearAllLinks()
{
    return transaction(
        Lock::Exclusive,
        [&]() {
            pg::Result result;
            return run(result, "UPDATE Kunden SET Von = 0 WHERE Von IS DISTINCT FROM 0",
                       pg::Params(), PGRES_COMMAND_OK);
        },
        true);
}

Result PgBackend::insertAll(const QVector<Kundensatz>& records)
{
    return transaction(Lock::Exclusive, [&]() {
        pg::Result result;
        if (const Result read =
                run(result, "SELECT EXISTS (SELECT 1 FROM Kunden)", pg::Params(), PGRES_TUPLES_OK);
            !read)
            return read;
        if (isTrue(result.get()))
            return Result{Outcome::NotEmpty, {}, {}};
        PGresult* failed = nullptr;
        if (!pg::copyIn(m_conn.get(), records, &failed)) {
            result.reset(failed);
            return Result::failed(failure(result.get()));
        }
        return Result::done();
    });
}

} // namespace server
