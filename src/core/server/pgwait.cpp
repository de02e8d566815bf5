#include "core/server/pgwait.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace server::pg {
namespace {

// Without a window: waits on the socket, nothing else runs meanwhile.
class PollWaiter : public Waiter
{
public:
    void wait(Pending& pending) override
    {
        while (!pending.done()) {
            const int left = pending.timeLeft();
            if (left == 0)
                return;
            pollfd p{pending.socket(), short(pending.wantsWrite() ? POLLOUT : POLLIN), 0};
            const int n = p.fd < 0 ? 1 : ::poll(&p, 1, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != 0)
                pending.readable();
        }
    }
};

PollWaiter g_poll;
Waiter* g_waiter = &g_poll;
// The thread the service waits on: the one that installed it, else the
// program's first.
std::atomic<std::thread::id> g_waiterThread{std::this_thread::get_id()};
std::atomic<int> g_deadlineMs{30000};
std::atomic<int> g_cancelGraceMs{2000};
int g_waiting = 0;

// Waits through the service on its thread, by polling on any other: the
// windows' service runs event loops and shows a window, which only their
// thread may do.
void waitFor(Pending& pending)
{
    if (std::this_thread::get_id() != g_waiterThread.load()) {
        g_poll.wait(pending);
        return;
    }
    ++g_waiting;
    g_waiter->wait(pending);
    --g_waiting;
}

// Ends the connection at once, without a word to the server: a server that
// does not answer would not read it. The client library then finds the
// connection closed and fails the statement.
void endConnection(PGconn* conn)
{
    const int socket = PQsocket(conn);
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

} // namespace

Pending::Pending(PGconn* conn, bool withDeadline) : m_conn(conn), m_withDeadline(withDeadline)
{
    m_quiet.start();
}

Pending Pending::connecting(PGconn* conn, int timeoutMs)
{
    Pending pending(conn, true);
    pending.m_connecting = true;
    pending.m_timeoutMs = timeoutMs;
    return pending;
}

bool Pending::readable()
{
    if (m_done)
        return true;
    m_quiet.restart();
    if (m_connecting) {
        m_pollState = PQresetPoll(m_conn);
        m_done = m_pollState == PGRES_POLLING_OK || m_pollState == PGRES_POLLING_FAILED;
        return m_done;
    }
    if (!PQconsumeInput(m_conn) && PQstatus(m_conn) != CONNECTION_BAD) {
        m_done = true; // the reason stands in the connection's error message
        return true;
    }
    // A statement string of several statements gives one result each; as
    // PQexec, the last one counts (after an error the server skips the rest).
    while (!PQisBusy(m_conn) || PQstatus(m_conn) == CONNECTION_BAD) {
        PGresult* result = PQgetResult(m_conn);
        if (!result) {
            m_done = true;
            break;
        }
        m_result.reset(result);
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH ||
            PQstatus(m_conn) == CONNECTION_BAD) {
            m_done = true;
            break;
        }
    }
    return m_done;
}

int Pending::timeLeft() const
{
    qint64 left = -1;
    if (m_withDeadline)
        left = std::max<qint64>(0, (m_connecting ? m_timeoutMs : g_deadlineMs.load()) -
                                       m_quiet.elapsed());
    if (m_cancelled) {
        const qint64 grace = std::max<qint64>(0, g_cancelGraceMs.load() - m_sinceCancel.elapsed());
        left = left < 0 ? grace : std::min(left, grace);
    }
    return int(left);
}

void Pending::cancel()
{
    if (m_cancelled || m_done)
        return;
    m_cancelled = true;
    m_sinceCancel.start();
    if (m_connecting) {
        // Nothing runs on the server yet: the attempt is simply given up.
        m_done = true;
        return;
    }
    PGcancel* request = PQgetCancel(m_conn);
    if (!request)
        return;
    // PQcancel waits until the server has taken the request, which a
    // stopped server never does: a thread of its own sends it, and nobody
    // waits for that thread.
    try {
        std::thread([request] {
            char reason[256];
            PQcancel(request, reason, int(sizeof reason));
            PQfreeCancel(request);
        }).detach();
    } catch (const std::system_error&) {
        PQfreeCancel(request);
    }
}

Waiter* installWaiter(Waiter* waiter)
{
    Waiter* previous = g_waiter;
    g_waiter = waiter ? waiter : &g_poll;
    g_waiterThread = std::this_thread::get_id();
    return previous;
}

int setAnswerDeadline(int milliseconds)
{
    return g_deadlineMs.exchange(milliseconds);
}

int setCancelGrace(int milliseconds)
{
    return g_cancelGraceMs.exchange(milliseconds);
}

Answer awaitAnswer(PGconn* conn, bool withDeadline)
{
    Pending pending(conn, withDeadline);
    if (!pending.readable())
        waitFor(pending);
    const bool answered = pending.done();
    if (!answered) {
        endConnection(conn);
        pending.readable();
    }
    Answer answer;
    answer.result = pending.takeResult();
    answer.ending = pending.cancelled() ? Ending::Cancelled
                    : answered          ? Ending::Answered
                                        : Ending::NoAnswer;
    return answer;
}

Ending awaitConnection(PGconn* conn, int timeoutMs)
{
    Pending pending = Pending::connecting(conn, timeoutMs);
    waitFor(pending);
    if (pending.cancelled() || !pending.done()) {
        endConnection(conn);
        return pending.cancelled() ? Ending::Cancelled : Ending::NoAnswer;
    }
    return Ending::Answered;
}

bool isWaiting()
{
    return g_waiting > 0;
}

Answer exec(PGconn* conn, const char* sql, bool withDeadline)
{
    if (!PQsendQuery(conn, sql))
        return {}; // the reason stands in the connection's error message
    return awaitAnswer(conn, withDeadline);
}

} // namespace server::pg
