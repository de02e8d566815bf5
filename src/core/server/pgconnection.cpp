#include "core/server/pgconnection.h"

#include "core/server/pgwait.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QtEndian>

#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace server::pg {
namespace {

const QString PasswordPlaces =
    QStringLiteral("~/.pgpass, die Servicedatei oder die Umgebungsvariable PGPASSWORD");

// The common failures of the client library and the server. A failure is
// the first one whose SQLSTATE it has or whose text (the library's own, in
// English, or the server's in English or German) the pattern finds; the
// texts of the library come without a SQLSTATE.
struct Failure
{
    const char* state; // a SQLSTATE or its class, or empty
    const char* pattern;
    const char* german; // without the full stop
};

const Failure Failures[] = {
    {"", "pg_hba\\.conf.*(no encryption|SSL off|keine Verschlüsselung|SSL aus)",
     "Der Server lässt nur verschlüsselte Verbindungen zu; die Adresse braucht "
     "sslmode=verify-full"},
    {"", "does not support SSL",
     "Der Server bietet keine verschlüsselte Verbindung an, die Adresse verlangt aber eine"},
    {"", "does not match host name|host name from server certificate",
     "Das Zertifikat des Servers gilt nicht für den Rechnernamen der Adresse"},
    {"",
     "certificate verify failed|root certificate file|certificate (has )?expired|"
     "self.signed certificate|unable to get local issuer",
     "Das Zertifikat des Servers lässt sich nicht prüfen; das Stammzertifikat gehört nach "
     "~/.postgresql/root.crt oder in die Datei, die sslrootcert= nennt"},
    {"28P01", "authentication failed", "Benutzername oder Passwort stimmen nicht"},
    {"28000", "", "Der Server lässt diese Anmeldung nicht zu"},
    {"53300", "too many clients|remaining connection slots",
     "Der Server nimmt keine weiteren Verbindungen an"},
    {"57P01", "due to administrator command", "Der Server wurde heruntergefahren"},
    {"57P02", "", "Der Server wurde nach einem Absturz neu gestartet"},
    {"57P03", "the database system is (starting up|shutting down|in recovery)",
     "Der Server startet gerade oder fährt herunter"},
    {"25006", "session is read-only|read-only transaction|in hot standby",
     "Der Server nimmt nur Lesezugriffe an"},
    {"55P03", "",
     "Die Tabelle Kunden ist von einem anderen Programm gesperrt; bitte später noch einmal "
     "versuchen"},
    {"57014", "", "Der Vorgang wurde abgebrochen"},
    {"", "connection refused|is the server running",
     "Der Server nimmt keine Verbindung an: Entweder läuft er nicht, oder Rechnername oder "
     "Port der Adresse stimmen nicht"},
    {"", "could not translate host name|name or service not known",
     "Den Rechnernamen der Adresse kennt das Netz nicht"},
    {"", "no route to host|network is unreachable",
     "Der Rechner des Servers ist im Netz nicht erreichbar"},
    {"", "timeout expired|timed out", "Der Server hat nicht rechtzeitig geantwortet"},
    {"08",
     "server closed the connection|connection reset|broken pipe|no connection to the "
     "server|EOF detected|could not (send|receive) data|connection to server was lost",
     "Die Verbindung wurde getrennt"},
};

bool hasState(const Failure& f, const QString& state)
{
    // A class ("08", the connection failures) stands for all its states.
    const QLatin1String own(f.state);
    if (state.isEmpty() || own.isEmpty())
        return false;
    return own.size() == 2 ? state.startsWith(own) : state == own;
}

bool hasText(const Failure& f, const QString& text)
{
    if (!*f.pattern || text.isEmpty())
        return false;
    const QRegularExpression pattern(QString::fromUtf8(f.pattern),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

// The server's error code as the verbose message of a failed connection
// names it (": SQLSTATE: " after the severity).
const QRegularExpression& codeInMessage()
{
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
    return code;
}

// The last code in the message: the one of the last host tried; empty when
// none stands in it.
QString lastCode(const QString& message)
{
    QString code;
    for (auto it = codeInMessage().globalMatch(message); it.hasNext();)
        code = it.next().captured(1);
    return code;
}

// The German sentence of a connection that failed. The message of the
// client library is verbose here, so that the server's error code stands in
// it whatever language the server speaks.
QString connectFailure(PGconn* conn, const QString& display, bool timedOut)
{
    if (timedOut)
        return QStringLiteral("Der Server %1 ist nicht erreichbar: Er hat nicht rechtzeitig "
                              "geantwortet.")
            .arg(display);
    if (PQconnectionNeedsPassword(conn))
        return QStringLiteral("Der Server %1 verlangt ein Passwort, aber es ist keines hinterlegt. "
                              "Das Passwort gehört in %2.")
            .arg(display, PasswordPlaces);
    QString message = QString::fromUtf8(PQerrorMessage(conn));
    static const QRegularExpression location(QStringLiteral("^LOCATION:[^\\n]*\\n?"),
                                             QRegularExpression::MultilineOption);
    const QString code = lastCode(message);
    message.remove(location);
    message.replace(codeInMessage(), QStringLiteral(":  "));
    const QString original =
        withoutUsers(oneLine(message.toUtf8().constData()), QString::fromUtf8(PQuser(conn)));
    if (code == QLatin1String("28P01"))
        return QStringLiteral("Der Server %1 hat die Anmeldung abgelehnt: %2 Das Passwort wird "
                              "aus %3 gelesen.")
            .arg(display, explainedFailure(code, original, QString()), PasswordPlaces);
    if (code == QLatin1String("3D000"))
        return QStringLiteral("Die Datenbank %1 gibt es auf dem Server nicht.").arg(display);
    const QString reason =
        explainedFailure(code, original, QStringLiteral("Die Verbindung kam nicht zustande"));
    if (code.startsWith(QLatin1String("28")))
        return QStringLiteral("Der Server %1 hat die Anmeldung abgelehnt: %2").arg(display, reason);
    return QStringLiteral("Der Server %1 ist nicht erreichbar: %2").arg(display, reason);
}

QString passwordInUri()
{
    return QStringLiteral("Die Serveradresse enthält ein Passwort. Das Passwort gehört nicht in "
                          "die Adresse, sondern in %1.")
        .arg(PasswordPlaces);
}

QString localUser()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// Whether the connection got as far as a server: past the socket's
// connecting, the server was reached whatever it answered.
bool reachedServer(PGconn* conn)
{
    const ConnStatusType status = PQstatus(conn);
    return status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD;
}

// Whether a failed connection could not reach a server that may be there
// later: no answer in time, no server answering on the way (refused, no
// route, no such socket), or one that said it cannot take the connection
// now (starting up, shutting down, too many connections). A server that
// refused the login, the database or the session, or a failure after the
// server was reached without its error code (a password the library has
// none for, the TLS handshake, a read-only session), is no such case.
bool cannotReach(PGconn* conn, bool timedOut, bool reached)
{
    if (timedOut)
        return true;
    const QString code = lastCode(QString::fromUtf8(PQerrorMessage(conn)));
    if (code.isEmpty())
        return !reached;
    return code == QLatin1String("57P03") || code == QLatin1String("53300") ||
           code == QLatin1String("57P01");
}

} // namespace

QString applicationName()
{
    return QStringLiteral("Ravelon %1@%2").arg(localUser(), QSysInfo::machineHostName());
}

void ConnectOptions::add(const char* keyword, const QByteArray& value)
{
    m_keywords.emplace_back(keyword);
    m_values.push_back(value);
}

QString ConnectOptions::parse(const QString& uri)
{
    // A password before the host, also one the library would read as host
    // and database (a '/' in it), is refused before the library sees it.
    if (splitUserInfo(uri).userInfo.contains(QLatin1Char(':')))
        return passwordInUri();
    const QByteArray bytes = uri.toUtf8();
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(bytes.constData(), &error);
    if (!parsed) {
        // The library's reason may quote the address, which is not shown.
        PQfreemem(error);
        return QStringLiteral("Die Serveradresse ist keine gültige Verbindungsangabe.");
    }
    bool password = false;
    bool target = false;
    bool timeout = false;
    QStringList given;
    for (const PQconninfoOption* o = parsed; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        given << QString::fromLatin1(o->keyword);
        if (qstrcmp(o->keyword, "password") == 0)
            password = true;
        else if (qstrcmp(o->keyword, "target_session_attrs") == 0)
            target = true;
        else if (qstrcmp(o->keyword, "connect_timeout") == 0 && std::atoi(o->val) > 0) {
            timeout = true;
            m_connectTimeout = std::max(2, std::atoi(o->val));
        }
    }
    PQconninfoFree(parsed);
    if (password)
        return passwordInUri();
    m_keywords.clear();
    m_values.clear();
    add("dbname", bytes);
    // A standby refuses writes and LISTEN.
    if (!target)
        add("target_session_attrs", "read-write");
    // Without a timeout a host that does not answer holds the program for minutes.
    if (!timeout)
        add("connect_timeout", QByteArray::number(m_connectTimeout));
    add("fallback_application_name", "ravelon");
    add("client_encoding", "UTF8");
    // A dead network or a stopped server ends the connection within about
    // half a minute instead of holding it for the system's minutes: the
    // keepalives find it while the desk is idle, the user timeout while a
    // statement waits for its answer.
    const auto unlessGiven = [&given, this](const char* keyword, const QByteArray& value) {
        if (!given.contains(QLatin1String(keyword)))
            add(keyword, value);
    };
    unlessGiven("keepalives", "1");
    unlessGiven("keepalives_idle", "15");
    unlessGiven("keepalives_interval", "5");
    unlessGiven("keepalives_count", "3");
    unlessGiven("tcp_user_timeout", "30000");
    // The desk as the server's administrator sees it in pg_stat_activity.
    if (qEnvironmentVariableIsEmpty("PGAPPNAME"))
        unlessGiven("application_name", applicationName().toUtf8());
    m_keywordPointers.clear();
    m_valuePointers.clear();
    for (size_t i = 0; i < m_keywords.size(); ++i) {
        m_keywordPointers.push_back(m_keywords[i].constData());
        m_valuePointers.push_back(m_values[i].constData());
    }
    m_keywordPointers.push_back(nullptr);
    m_valuePointers.push_back(nullptr);
    return QString();
}

Connection connect(const ConnectOptions& options, const QString& display, store::Result& result,
                   bool* unreachable)
{
    result = store::Result::done();
    bool reached = false;
    Connection conn(PQconnectStartParams(options.keywords(), options.values(), 1));
    if (!conn) {
        result = store::Result::failed(0, QStringLiteral("Der Arbeitsspeicher reicht nicht aus."));
        return {};
    }
    PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
    bool timedOut = false;
    if (PQstatus(conn.get()) != CONNECTION_BAD) {
        // The library leaves the waiting to its caller; each host gets the
        // connection's timeout.
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        int socket = PQsocket(conn.get());
        QElapsedTimer clock;
        clock.start();
        while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
            const int fd = PQsocket(conn.get());
            if (fd != socket) {
                socket = fd;
                clock.restart();
            }
            const qint64 left = qint64(options.connectTimeout()) * 1000 - clock.elapsed();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            pollfd p{fd, short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            const int n = ::poll(&p, 1, int(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0) {
                timedOut = true;
                break;
            }
            state = PQconnectPoll(conn.get());
            reached = reached || reachedServer(conn.get());
        }
    }
    if (!timedOut && PQstatus(conn.get()) == CONNECTION_OK) {
        PQsetErrorVerbosity(conn.get(), PQERRORS_DEFAULT);
        // The server's notices (a shutdown's warning) are not for the user's terminal.
        PQsetNoticeProcessor(
            conn.get(), [](void*, const char*) {}, nullptr);
        return conn;
    }
    result = store::Result::failed(0, connectFailure(conn.get(), display, timedOut));
    if (unreachable)
        *unreachable = cannotReach(conn.get(), timedOut, reached);
    return {};
}

Connection connect(const QString& uri, const QString& display, store::Result& result)
{
    ConnectOptions options;
    if (const QString unusable = options.parse(uri); !unusable.isEmpty()) {
        result = store::Result::failed(0, unusable);
        return {};
    }
    return connect(options, display, result);
}

void Params::add(Oid type, QByteArray value, bool isNull, int format)
{
    m_types.push_back(type);
    m_values.push_back(std::move(value));
    m_null.push_back(isNull);
    m_formats.push_back(format);
}

void Params::addInt(qint32 value)
{
    QByteArray bytes;
    appendInt32(bytes, value);
    add(Int4Oid, bytes, false, 1);
}

void Params::addNullInt()
{
    add(Int4Oid, QByteArray(), true, 1);
}

void Params::addBigInt(qint64 value)
{
    QByteArray bytes;
    appendInt64(bytes, value);
    add(Int8Oid, bytes, false, 1);
}

void Params::addDouble(double value)
{
    QByteArray bytes;
    appendDouble(bytes, value);
    add(Float8Oid, bytes, false, 1);
}

void Params::addText(const QString& value)
{
    add(TextOid, value.toUtf8(), value.isNull(), 1);
}

void Params::addDate(const QDate& date)
{
    QByteArray bytes;
    if (date.isValid())
        appendInt32(bytes, qint32(date.toJulianDay() - PgEpochJulianDay));
    add(DateOid, bytes, !date.isValid(), 1);
}

void Params::addIntArray(const QVector<qint32>& values)
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += QByteArray::number(values[i]);
    }
    text += '}';
    add(Int4ArrayOid, text, false, 0);
}

Answer Params::exec(PGconn* conn, const char* sql, bool binaryResult, bool withDeadline) const
{
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(m_values.size());
    lengths.reserve(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i) {
        values.push_back(m_null[i] ? nullptr : m_values[i].constData());
        lengths.push_back(int(m_values[i].size()));
    }
    if (!PQsendQueryParams(conn, sql, count(), m_types.data(), values.data(), lengths.data(),
                           m_formats.data(), binaryResult ? 1 : 0))
        return {}; // the reason stands in the connection's error message
    return awaitAnswer(conn, withDeadline);
}

bool succeeded(const PGresult* result, ExecStatusType expected)
{
    return result && PQresultStatus(result) == expected;
}

namespace {

QString stateOf(const PGresult* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

} // namespace

bool connectionLost(const PGresult* result, PGconn* conn)
{
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    if (!result)
        return false;
    const QString state = stateOf(result);
    // An error of the library itself, not of the server: a write to a
    // connection the server has closed fails so before any read sees it.
    if (state.isEmpty())
        return PQresultStatus(result) == PGRES_FATAL_ERROR;
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02");
}

store::EngineError engineError(const PGresult* result, PGconn* conn)
{
    QString state = stateOf(result);
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString text = oneLine(primary ? primary : PQerrorMessage(conn));
    if (state.isEmpty() && PQstatus(conn) == CONNECTION_BAD)
        state = QStringLiteral("08006");
    return {-1, germanServerText(state, withoutUsers(text, QString::fromUtf8(PQuser(conn)))),
            state};
}

QString germanServerText(const QString& sqlState, const QString& serverText)
{
    // The table's own rules, which the store names in German alone.
    struct Known
    {
        const char* state;
        const char* text;
    };
    static const Known known[] = {
        {"23514", "Ein Wert verletzt eine Regel der Tabelle Kunden."},
        {"23502", "Ein Feld der Tabelle Kunden, das einen Wert braucht, ist leer."},
        {"23505", "Die ID ist in der Tabelle Kunden schon vergeben."},
        {"22003", "Ein Wert ist zu groß für seine Spalte der Tabelle Kunden."},
        {"22P02", "Ein Wert hat die falsche Form für seine Spalte der Tabelle Kunden."},
        {"42501", "Die Anmeldung am Server hat nicht das Recht dazu."},
        {"40001", "Ein anderes Programm hat gleichzeitig geschrieben; es wurde nichts "
                  "gespeichert."},
        {"40P01", "Ein anderes Programm hat gleichzeitig geschrieben; es wurde nichts "
                  "gespeichert."},
        {"53100", "Der Datenträger des Servers ist voll."},
        {"53200", "Der Arbeitsspeicher des Servers reicht nicht aus."},
        {"42P01", "Es gibt keine Tabelle Kunden."},
    };
    for (const Known& k : known) {
        if (sqlState == QLatin1String(k.state))
            return QString::fromUtf8(k.text);
    }
    const QString explained = explainedFailure(
        sqlState, withoutUsers(serverText),
        serverText.isEmpty() ? QString() : QStringLiteral("Der Server meldet einen Fehler"));
    return explained.isEmpty() ? QStringLiteral("Unbekannter Fehler des Servers.") : explained;
}

QString explainedFailure(const QString& sqlState, const QString& original, const QString& fallback)
{
    QString german = fallback;
    for (const Failure& f : Failures) {
        if (hasState(f, sqlState) || hasText(f, original)) {
            german = QString::fromUtf8(f.german);
            break;
        }
    }
    if (german.isEmpty())
        return QString();
    const QString said = original.trimmed();
    return said.isEmpty() ? german + QLatin1Char('.')
                          : german + QStringLiteral(" (") + said + QStringLiteral(").");
}

QString withoutUsers(QString text, const QString& role)
{
    // »anna«, "anna", „anna“ and 'anna' after the word that introduces a name.
    static const QRegularExpression quoted(
        QStringLiteral("\\b(user|role|Benutzer|Rolle)(\\s+)([\"»„'])[^\"«“']*([\"«“'])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    text.replace(quoted, QStringLiteral("\\1\\2\\3…\\4"));
    if (!role.isEmpty()) {
        const QRegularExpression word(QStringLiteral("(?<![\\w])") +
                                          QRegularExpression::escape(role) +
                                          QStringLiteral("(?![\\w])"),
                                      QRegularExpression::UseUnicodePropertiesOption);
        text.replace(word, QStringLiteral("…"));
    }
    return text;
}

QString lostText(const QString& display, const QString& reason)
{
    return QStringLiteral("Die Verbindung zum Server %1 ist unterbrochen: %2").arg(display, reason);
}

UriParts splitUserInfo(const QString& uri)
{
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return {QString(), QString(), uri};
    const qsizetype start = scheme + 3;
    qsizetype end = uri.indexOf(QLatin1Char('?'), start);
    if (end < 0)
        end = uri.size();
    const qsizetype at = uri.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return {uri.left(start), QString(), uri.mid(start)};
    return {uri.left(start), uri.mid(start, at - start), uri.mid(at + 1)};
}

QString oneLine(const char* message)
{
    return QString::fromUtf8(message).simplified();
}

qint32 readInt32Text(const PGresult* result)
{
    if (PQntuples(result) < 1 || PQnfields(result) < 1)
        return 0;
    return QByteArray(PQgetvalue(result, 0, 0)).toInt();
}

qint32 readInt32(const char* data)
{
    return qFromBigEndian<qint32>(data);
}

qint16 readInt16(const char* data)
{
    return qFromBigEndian<qint16>(data);
}

double readDouble(const char* data)
{
    const quint64 bits = qFromBigEndian<quint64>(data);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void appendInt64(QByteArray& out, qint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

void appendInt32(QByteArray& out, qint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendInt16(QByteArray& out, qint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void appendDouble(QByteArray& out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToBigEndian(bits, bytes);
    out.append(bytes, 8);
}

} // namespace server::pg
