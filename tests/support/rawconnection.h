#pragma once

#include <QString>

#include <libpq-fe.h>

// A statement on a connection of its own to a server, as another program
// would run it.
struct RawConnection
{
    explicit RawConnection(const QString& uri) : conn(PQconnectdb(uri.toUtf8().constData()))
    {
        // The server's notices (a cascade's) are not for the test's output.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
    }
    ~RawConnection() { PQfinish(conn); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // The SQLSTATE of the failure, empty on success; message holds the
    // server's primary message of the failure.
    QString exec(const char* sql)
    {
        PGresult* r = PQexec(conn, sql);
        const ExecStatusType status = PQresultStatus(r);
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        const QString code = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                                 ? QString()
                                 : QString::fromLatin1(state ? state : "?");
        message = QString::fromUtf8(primary ? primary : "");
        PQclear(r);
        return code;
    }
    QString exec(const QString& sql) { return exec(sql.toUtf8().constData()); }

    PGconn* conn;
    QString message;
};
