#include "core/server/toolqueries.h"

#include "core/server/pgconnection.h"
#include "core/server/server.h"

namespace server {
namespace {

// The connection to the URI's server, or null with the German reason.
pg::Connection connectTo(const QString& uri, QString* reason)
{
    pg::ConnectOptions options;
    *reason = options.parse(uri);
    if (!reason->isEmpty())
        return nullptr;
    return pg::connect(options, displayName(uri), reason);
}

} // namespace

bool lacksKundenTable(const QString& uri)
{
    QString reason;
    const pg::Connection conn = connectTo(uri, &reason);
    if (!conn)
        return false;
    const pg::Result result(PQexec(conn.get(), "SELECT pg_catalog.to_regclass('kunden') IS NULL"));
    return pg::succeeded(result.get(), PGRES_TUPLES_OK) && PQntuples(result.get()) == 1 &&
           qstrcmp(PQgetvalue(result.get(), 0, 0), "t") == 0;
}

} // namespace server
