#pragma once

#include "core/store/backend.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <vector>

// The client library as the server store uses it: connection options,
// bound parameters, results and the German texts of its errors.
namespace server::pg {

struct ResultDeleter
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct ConnectionDeleter
{
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;

// How the wait for a statement's answer ended (see pgwait.h).
enum class Ending
{
    Answered,
    // The user cancelled it. The result says what the server made of it;
    // when the server did not answer even then, the connection is ended.
    Cancelled,
    NoAnswer // the server did not answer in time; the connection is ended
};

// A statement's last result and how the wait for it ended.
struct Answer
{
    Result result;
    Ending ending = Ending::Answered;
};

// The type numbers of the server's built-in types the store binds and reads.
inline constexpr Oid Int8Oid = 20;
inline constexpr Oid Int4Oid = 23;
inline constexpr Oid TextOid = 25;
inline constexpr Oid Float8Oid = 701;
inline constexpr Oid VarcharOid = 1043;
inline constexpr Oid DateOid = 1082;
inline constexpr Oid Int4ArrayOid = 1007;

// The server counts dates from 2000-01-01.
inline constexpr qint64 PgEpochJulianDay = 2451545;

// The keywords and values a connection is made with: the URI itself,
// expanded by the client library, and what the store adds to it.
class ConnectOptions
{
public:
    ConnectOptions() = default;
    // The pointers handed to the library point into the option texts.
    ConnectOptions(ConnectOptions&&) = default;
    ConnectOptions& operator=(ConnectOptions&&) = default;
    ConnectOptions(const ConnectOptions&) = delete;
    ConnectOptions& operator=(const ConnectOptions&) = delete;

    // Empty when the URI is usable; otherwise the German reason (an
    // invalid URI, a password in it). The URI itself is never part of it.
    QString parse(const QString& uri);

    const char* const* keywords() const { return m_keywordPointers.data(); }
    const char* const* values() const { return m_valuePointers.data(); }
    // The seconds a connection attempt may take.
    int connectTimeout() const { return m_connectTimeout; }

private:
    void add(const char* keyword, const QByteArray& value);

    std::vector<QByteArray> m_keywords;
    std::vector<QByteArray> m_values;
    std::vector<const char*> m_keywordPointers;
    std::vector<const char*> m_valuePointers;
    int m_connectTimeout = 10;
};

// The name the desk's connections have on the server when the URI gives
// none: "Ravelon anna@kasse1", the local user and the machine.
QString applicationName();

// Connects and waits for the connection. On failure returns null and sets
// result to failed with the German sentence for the stop message, naming the
// server as display, and *unreachable (when given) to whether the server
// could not be reached rather than refused; done otherwise.
Connection connect(const ConnectOptions& options, const QString& display, store::Result& result,
                   bool* unreachable = nullptr);
// The same for a URI whose options are not needed afterwards: null, with the
// German reason, also when the URI cannot be used.
Connection connect(const QString& uri, const QString& display, store::Result& result);

// Values bound to a statement, each with its type, in the server's binary
// form.
class Params
{
public:
    void addInt(qint32 value);
    // NULL for an integer column.
    void addNullInt();
    void addBigInt(qint64 value);
    void addDouble(double value);
    // A null text binds NULL.
    void addText(const QString& value);
    // An invalid date binds NULL.
    void addDate(const QDate& date);
    // An array of IDs, in the server's text form.
    void addIntArray(const QVector<qint32>& values);

    int count() const { return int(m_values.size()); }
    // Runs the statement with these values; results in binary form when asked.
    // The answer is awaited through the waiting service (pgwait.h), within
    // the deadline unless told otherwise.
    Answer exec(PGconn* conn, const char* sql, bool binaryResult = false,
                bool withDeadline = true) const;

private:
    void add(Oid type, QByteArray value, bool isNull, int format);

    std::vector<Oid> m_types;
    std::vector<QByteArray> m_values;
    std::vector<int> m_null;
    std::vector<int> m_formats;
};

// True when the statement came back as expected.
bool succeeded(const PGresult* result, ExecStatusType expected);

// Whether a failed statement lost the connection (or the server ended it).
bool connectionLost(const PGresult* result, PGconn* conn);

// The store's error of a failed statement: the SQLSTATE as code, the German
// sentence for the common ones, else the server's own message.
store::EngineError engineError(const PGresult* result, PGconn* conn);
QString germanServerText(const QString& sqlState, const QString& serverText);

// The German sentence for one of the common failures of the client library
// or the server (refused, timeout, authentication, TLS, read-only, shutting
// down, lock timeout, cancelled, too many connections, connection lost),
// found by the SQLSTATE or, without one, by the library's text, with the
// original text after it in parentheses: "Der Server nimmt nur Lesezugriffe
// an (cannot execute UPDATE in a read-only transaction)." The fallback
// stands in for a failure that is none of them; with an empty fallback such
// a failure gives an empty text. The original is shown as it is passed:
// withoutUsers() first.
QString explainedFailure(const QString& sqlState, const QString& original, const QString& fallback);

// The text with the user names left out ("…"): every quoted name after
// user, role, Benutzer or Rolle, as the server writes them in English and
// German, and the role the connection uses wherever it stands as a word.
QString withoutUsers(QString text, const QString& role = QString());

// The message of a lost connection to the server shown as display, with the
// German reason.
QString lostText(const QString& display, const QString& reason);

// A URI taken apart before its host: the scheme with "://", the user
// information up to the last '@' before the first '?' (even where a '/' in
// a password makes the library read it as host and database), and the rest.
// Without "://" all of it is the rest.
struct UriParts
{
    QString scheme;
    QString userInfo;
    QString rest;
};
UriParts splitUserInfo(const QString& uri);

// The client library's message as one line.
QString oneLine(const char* message);

// The first value of a result in text form, as a number.
qint32 readInt32Text(const PGresult* result);

// Numbers in the server's byte order.
qint32 readInt32(const char* data);
qint16 readInt16(const char* data);
double readDouble(const char* data);
void appendInt64(QByteArray& out, qint64 value);
void appendInt32(QByteArray& out, qint32 value);
void appendInt16(QByteArray& out, qint16 value);
void appendDouble(QByteArray& out, double value);

} // namespace server::pg
