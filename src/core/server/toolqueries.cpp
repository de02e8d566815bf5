#include "core/server/toolqueries.h"

#include "core/server/pgconnection.h"
#include "core/server/pgrows.h"
#include "core/server/server.h"
#include "core/server/serverschema.h"

namespace server {

bool lacksKundenTable(const QString& uri)
{
    store::Result asked;
    const pg::Connection conn = pg::connect(uri, displayName(uri), asked);
    if (!conn)
        return false;
    bool has = false;
    asked = schema::hasTable(conn.get(), &has);
    return !has && asked.ok();
}

DownlineRead readDownline(const QString& uri, qint32 id, QVector<Kundensatz>& rows,
                          store::Result& result)
{
    rows.clear();
    const pg::Connection conn = pg::connect(uri, displayName(uri), result);
    if (!conn)
        return DownlineRead::Failed;
    // The whole table's load refuses an ID below 1 anywhere in it; the
    // smallest is read through the key.
    {
        const pg::Result lowest(PQexec(conn.get(), "SELECT min(ID)::int8 FROM Kunden"));
        if (!pg::succeeded(lowest.get(), PGRES_TUPLES_OK) || PQntuples(lowest.get()) != 1)
            return DownlineRead::Unsuitable;
        if (!PQgetisnull(lowest.get(), 0, 0) &&
            QByteArray(PQgetvalue(lowest.get(), 0, 0)).toLongLong() < 1)
            return DownlineRead::Unsuitable;
    }
    // The lines below the customer, each the recruits of the line above; a
    // circle of recruiters meets a customer again on a later line, and the
    // depth ends the walk.
    const QByteArray sql = QStringLiteral(R"(
WITH RECURSIVE line (ID, depth) AS (
    SELECT ID, 0 FROM Kunden WHERE ID = $1
  UNION ALL
    SELECT k.ID, line.depth + 1 FROM line JOIN Kunden k ON k.Von = line.ID
    WHERE line.depth < 4
)
SELECT %1 FROM Kunden
WHERE ID IN (SELECT ID FROM line)
ORDER BY ID)")
                               .arg(pg::selectColumns())
                               .toUtf8();
    pg::Params params;
    params.addInt(id);
    const pg::Result answer = params.exec(conn.get(), sql.constData(), true).result;
    if (!pg::succeeded(answer.get(), PGRES_TUPLES_OK))
        return DownlineRead::Unsuitable;
    if (!pg::readResult(answer.get(), rows)) {
        rows.clear();
        return DownlineRead::Unsuitable;
    }
    return DownlineRead::Read;
}

} // namespace server
