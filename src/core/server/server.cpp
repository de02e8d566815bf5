#include "core/server/server.h"

#include "core/server/pgbackend.h"
#include "core/server/pgconnection.h"
#include "core/server/pgrows.h"
#include "core/server/serverschema.h"
#include "core/store/kundensatz.h"
#include "core/store/schemaversion.h"

#include <QStringList>

namespace server {
namespace {

store::OpenResult failed(const QString& display, const QString& reason)
{
    return {store::OpenStatus::ServerFailed, display, reason};
}

// Done when the table Kunden is there with the store's columns and
// triggers and a schema version the program knows; otherwise failed with the
// German reason, naming upgrade where it would make the table usable.
store::Result checkTable(PGconn* conn, const QString& display)
{
    int version = 0;
    if (store::Result read = schema::readVersion(conn, display, &version); !read)
        return read;
    if (version > store::schema::Current)
        return store::Result::failed(
            0, store::schema::newerText(QStringLiteral("Die Datenbank %1").arg(display), version));
    bool onlyVersion = false;
    const auto withHint = [](const store::Result& problem) {
        return store::Result::failed(0, problem.error.description + QLatin1Char(' ') +
                                            store::schema::upgradeHint());
    };
    if (store::Result columns = schema::columnProblem(conn, display, &onlyVersion); !columns)
        return onlyVersion ? withHint(columns) : columns;
    if (const store::Result triggers = schema::triggerProblem(conn, display); !triggers)
        return withHint(triggers);
    return store::Result::done();
}

// The text after the user information up to the options: for an address
// the library cannot read. Where an '@' stands among the options, what
// precedes it may be a password; then nothing of it is shown.
QString roughName(const pg::UriParts& parts)
{
    if (parts.rest.contains(QLatin1Char('@')))
        return QStringLiteral("(Adresse nicht lesbar)");
    return parts.rest.left(parts.rest.indexOf(QLatin1Char('?')));
}

} // namespace

bool isServerUri(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://")) ||
           text.startsWith(QLatin1String("postgres://"));
}

QString displayName(const QString& uri)
{
    // Without the user information the library cannot take part of a
    // password (one with '/' or '@' in it) for host or database.
    const pg::UriParts parts = pg::splitUserInfo(uri);
    const QByteArray bytes = (parts.scheme + parts.rest).toUtf8();
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(bytes.constData(), &error);
    if (!options) {
        PQfreemem(error);
        return roughName(parts);
    }
    QString host, hostaddr, dbname;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (qstrcmp(o->keyword, "host") == 0)
            host = QString::fromUtf8(o->val);
        else if (qstrcmp(o->keyword, "hostaddr") == 0)
            hostaddr = QString::fromUtf8(o->val);
        else if (qstrcmp(o->keyword, "dbname") == 0)
            dbname = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    if (host.isEmpty())
        host = hostaddr.isEmpty() ? QStringLiteral("localhost") : hostaddr;
    return dbname.isEmpty() ? host : host + QLatin1Char('/') + dbname;
}

std::unique_ptr<store::Backend> openServer(const QString& uri, store::OpenResult& result)
{
    const QString display = displayName(uri);
    pg::ConnectOptions options;
    QString reason = options.parse(uri);
    if (!reason.isEmpty()) {
        result = failed(display, reason);
        return nullptr;
    }
    bool unreachable = false;
    store::Result connected;
    pg::Connection conn = pg::connect(options, display, connected, &unreachable);
    if (!conn) {
        result = failed(display, connected.error.description);
        result.unreachable = unreachable;
        return nullptr;
    }
    if (const store::Result table = checkTable(conn.get(), display); !table) {
        result = failed(display, table.error.description);
        return nullptr;
    }
    pg::Result listen(PQexec(conn.get(), PgBackend::listenSql()));
    if (!pg::succeeded(listen.get(), PGRES_COMMAND_OK)) {
        result = failed(display,
                        QStringLiteral("Der Server %1 meldet keine Änderungen: %2")
                            .arg(display, pg::engineError(listen.get(), conn.get()).description));
        return nullptr;
    }
    result = {store::OpenStatus::Ok, display, QString()};
    return std::make_unique<PgBackend>(std::move(conn), std::move(options), display, uri);
}

} // namespace server
