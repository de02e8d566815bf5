#pragma once

#include "core/server/pgconnection.h"

#include <QElapsedTimer>

#include <libpq-fe.h>

// Waiting for the server's answer to a statement. The statements are sent
// without waiting; a small waiting service waits for the answer. Without a
// window the default service polls the socket; the windows install one that
// keeps the event loop running, shows the busy window after a moment and
// offers to cancel. A statement that gets no answer within the deadline
// ends the connection: a stopped server or a dead network never holds the
// program.
namespace server::pg {

// A statement sent to the server while its answer is awaited, or a
// connection being made anew. The waiting service calls readable() whenever
// the socket is ready (to be read, or written when wantsWrite()) and
// returns once done() or once timeLeft() is 0.
class Pending
{
public:
    // withDeadline: whether the statement is given up when the server says
    // nothing for the deadline (the bulk operations may run for long).
    Pending(PGconn* conn, bool withDeadline);
    // A connection begun anew (PQresetStart) instead of a statement: given
    // up when a step of it takes longer than timeoutMs.
    static Pending connecting(PGconn* conn, int timeoutMs);

    int socket() const { return PQsocket(m_conn); }
    // Whether the wait is for the socket to take data rather than to bring
    // some (a connection being made may want either, and change its socket
    // from host to host).
    bool wantsWrite() const { return m_connecting && m_pollState == PGRES_POLLING_WRITING; }
    // Reads what has arrived, or takes the connection's next step once the
    // socket is ready as wanted; true once the whole answer is there (or the
    // connection is made or failed).
    bool readable();
    bool done() const { return m_done; }
    // Milliseconds until the wait is given up; -1 while there is no limit.
    int timeLeft() const;

    // The user's "Abbrechen": asks the server to cancel the statement
    // without waiting for it to take the request (a stopped server never
    // does), and waits only a moment longer for the answer.
    void cancel();
    bool cancelled() const { return m_cancelled; }

    // The last result of the statements, as PQexec would return it.
    Result takeResult() { return std::move(m_result); }

private:
    PGconn* m_conn;
    Result m_result;
    bool m_withDeadline;
    bool m_connecting = false;
    PostgresPollingStatusType m_pollState = PGRES_POLLING_WRITING;
    int m_timeoutMs = 0; // of a connection's step; statements have the deadline
    bool m_done = false;
    bool m_cancelled = false;
    // Since the server last sent something, and since the cancel.
    QElapsedTimer m_quiet;
    QElapsedTimer m_sinceCancel;
};

class Waiter
{
public:
    virtual ~Waiter() = default;
    // Returns when pending.done(), or when pending.timeLeft() is 0.
    virtual void wait(Pending& pending) = 0;
};

// Installs the waiting service; returns the previous one. Not owned; null
// puts back the default, which polls the socket. The service waits on the
// thread that installs it (the windows' own); a statement sent on any other
// thread (work behind the busy window) polls its socket.
Waiter* installWaiter(Waiter* waiter);

// How long a statement may get no answer at all before the connection is
// ended (30 seconds), and how long a cancelled one is still waited for
// (2 seconds), in milliseconds. Each returns the previous value.
int setAnswerDeadline(int milliseconds);
int setCancelGrace(int milliseconds);

// Waits through the service for the answer of the statement just sent
// (PQsendQuery...) and returns its last result, as PQexec would. Without
// an answer in time the connection is ended (and its status is bad).
Answer awaitAnswer(PGconn* conn, bool withDeadline);

// Waits through the service for the connection begun anew by PQresetStart;
// Answered once it is made or has failed (PQstatus tells which), Cancelled
// or NoAnswer (a step took longer than timeoutMs) with the attempt given up.
Ending awaitConnection(PGconn* conn, int timeoutMs);

// Whether a statement's answer is being awaited through the service (the
// event loop may run meanwhile, but the store must not change under the
// waiting operation).
bool isWaiting();

// Sends the statements (several, separated by semicolons, may stand in sql)
// and waits for the answer.
Answer exec(PGconn* conn, const char* sql, bool withDeadline = true);

} // namespace server::pg
