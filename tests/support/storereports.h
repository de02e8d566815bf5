#pragma once

#include "core/store/kundensatz.h"

#include <QByteArrayList>
#include <QString>
#include <QVector>

#include <limits>
#include <utility>

class PgServer;

inline constexpr qint32 LargestId = std::numeric_limits<qint32>::max();

// A store with what a copy can get wrong: umlauts (also a name of twenty
// letters, forty bytes), empty and missing texts, no date, prices with
// fractions and below zero, and the largest ID as a recruiter and recruit.
QVector<Kundensatz> awkwardCustomers();

// Everything ravelon-db reports of a store (file or server), each a byte
// string of its own: the overview as text and CSV, two structures, the
// export; "failed: " and the tool's error where it failed.
QByteArrayList reportsOf(const QString& store);

namespace server {
class PgBackend;
}

// Opens the server's database as the application's store, as a desk does,
// reconnecting every 10 ms once the connection is lost; *desk receives its
// back end. Empty when it opened, else why not.
QString openDesk(const QString& uri, server::PgBackend** desk);

// Databases of a private server for the tests, numbered after a prefix, each
// new and empty, or with the table Kunden as ravelon-db create makes it: a
// copy of a database that got the table once, which is faster than making
// the table again.
class ServerDatabases
{
public:
    explicit ServerDatabases(PgServer& server, QString prefix = QStringLiteral("kunden"))
        : m_server(server), m_prefix(std::move(prefix))
    {
    }

    // The new database's URI; empty when it cannot be made (error() tells why).
    QString make(bool withTable);
    // The name of the database made last.
    QString last() const { return m_last; }
    QString error() const { return m_error; }

private:
    PgServer& m_server;
    QString m_prefix;
    QString m_template;
    int m_count = 0;
    QString m_last;
    QString m_error;
};
