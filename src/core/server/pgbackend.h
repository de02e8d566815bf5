#pragma once

#include "core/server/pgconnection.h"
#include "core/store/backend.h"

#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace recruiters {
class Lookup;
}

namespace server {

// The customer store on a PostgreSQL server, through its client library.
// Every write is one transaction that first takes the writers' advisory
// lock (readers, VACUUM and other sessions' row writes go on) and checks the
// row version and the recruiter rules under that lock; the server's trigger
// checks the rules once more. The other programs' changes arrive as
// notifications from the table's triggers. A lost connection is taken up
// again by the next operation, and in the background while the program
// waits.
class PgBackend final : public store::Backend
{
public:
    // Takes a connection that listens for changes already, made from the
    // URI, which holds no password.
    PgBackend(pg::Connection conn, pg::ConnectOptions options, QString display, QString uri);
    ~PgBackend() override;

    QString name() const override { return m_display; }
    bool isServer() const override { return true; }
    QString location() const override { return m_uri; }

    store::Result loadAll(QVector<Kundensatz>& rows, store::LoadDetail& detail) override;
    store::Result fetch(const QVector<qint32>& ids, QVector<Kundensatz>& rows) override;

    store::Result insert(Kundensatz& record) override;
    store::Result update(const store::HeldRow& held, Kundensatz& changed,
                         kunden::Columns columns) override;
    store::Result stillHeld(const store::HeldRow& held) override;
    store::Result remove(const store::HeldRow& held) override;

    store::Result deleteAll() override;
    store::Result clearAllLinks() override;
    store::Result insertAll(const QVector<Kundensatz>& records) override;

    void setOutsideChangeCallback(std::function<void()> callback) override;
    store::OutsideChanges takeOutsideChanges() override;
    std::optional<qint32> takeLedgerChange() override;

    // How long to wait between two attempts to connect again while the
    // server is away; 2 seconds unless set.
    void setReconnectInterval(int milliseconds);
    // Whether the connection is there (false while the server is away).
    bool isConnected() const override;
    // The attempts in the background to connect again, counted since the start.
    int reconnectAttempts() const { return m_attempts; }

    store::Result rowVersions(QVector<store::RowVersion>& rows) override;

    // The statements that take up a connection: they LISTEN for the
    // notifications of Kunden and of the ledger's runs and keep the
    // server's idle_session_timeout from ending a session that waits for
    // them.
    static const char* listenSql();

private:
    enum class Lock
    {
        Writers,  // the advisory lock: one desk writer at a time, the rest go on
        Exclusive // EXCLUSIVE: the bulk operations
    };
    using Body = std::function<store::Result()>;

    // Ready for a statement; connects again once when the connection is gone.
    store::Result ready();
    store::Result reconnectNow();
    // Takes up a connection made anew: listens again, and the row versions
    // are to be compared with the copy, for changes were missed meanwhile.
    bool reattach();
    void markLost();
    // Runs the callback soon, so that the program looks at the connection.
    void tellConnectionState();
    store::EngineError lostError(const QString& reason) const;
    // The error of a failed statement; a lost connection is noted.
    store::EngineError failure(const PGresult* result);

    // Runs the body in one transaction under the lock. A connection found
    // lost before the transaction began is made anew and the body runs on
    // the new one; one lost later fails the whole write.
    store::Result transaction(Lock lock, const Body& body, bool bulk = false);
    // A statement inside the body; Failed, with the error, when it failed.
    store::Result run(pg::Result& result, const char* sql, const pg::Params& params,
                      ExecStatusType expected, bool binary = false);
    // Sends a statement (with params, or a plain statement string of one or
    // more statements) and awaits its answer through the waiting service;
    // the socket's watcher rests meanwhile, for the answer is read there.
    // How the wait ended is kept in m_interruption.
    pg::Result exchange(const char* sql, const pg::Params* params, bool binary = false);
    // The error of a failed statement, or of one the user cancelled or the
    // server did not answer (which ended the connection).
    store::EngineError statementFailure(const PGresult* result);

    // Whether the row of held still holds the values it is held to; inside
    // a write, the row is locked until the write ends.
    store::Result checkHeld(const store::HeldRow& held);
    // The largest ID the ledger names, and with withKunden the largest of
    // Kunden beside it, as this write's transaction sees them; Failed, with
    // the error, when a statement failed.
    store::Result largestId(qint64* largest, bool withKunden);
    // A recruiter rule on the table as this write's transaction sees it;
    // Failed, with the error, when a statement of it failed.
    using Rule = std::function<store::Outcome(const recruiters::Lookup&)>;
    store::Result checkRule(const Rule& rule);

    void onReadable();
    void drainNotifications();
    // Whether changes were told that the callback has to hand over.
    bool changesTold() const;
    void scheduleCallback();
    void startAttempt();
    void pollAttempt();
    // False when the connection has no socket.
    bool setSocket(QSocketNotifier& notifier);
    void stopWatching();

    // How the wait for the last statement ended.
    enum class Interruption
    {
        None,
        Busy,      // refused: another statement was still waiting
        Cancelled, // the user cancelled it
        NoAnswer   // the server did not answer in time
    };

    pg::Connection m_conn;
    pg::ConnectOptions m_options;
    QString m_display;
    QString m_uri;

    bool m_lost = false;
    bool m_waiting = false;
    // The bulk operations may run long: they wait without a deadline.
    bool m_withoutDeadline = false;
    Interruption m_interruption = Interruption::None;
    bool m_attempting = false;
    PostgresPollingStatusType m_attemptState = PGRES_POLLING_FAILED;

    QSet<qint32> m_changedIds;
    bool m_changedWhole = false;
    bool m_checkVersions = false;
    // The runs told (see takeLedgerChange).
    std::optional<qint32> m_ledgerRun;
    std::function<void()> m_callback;
    bool m_callbackQueued = false;
    bool m_stateQueued = false;
    int m_attempts = 0;

    // The watchers need an event loop; without an application object (a
    // command-line run) there are none.
    QObject m_context;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_retry;
    QTimer m_attemptTimeout;
};

} // namespace server
