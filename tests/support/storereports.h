#pragma once

#include "core/store/kundensatz.h"

#include <QByteArrayList>
#include <QString>
#include <QVector>

#include <limits>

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

// Databases of a private server for the tool's tests, numbered, each new and
// empty, and with the table Kunden as ravelon-db create makes it when asked.
class ServerDatabases
{
public:
    explicit ServerDatabases(PgServer& server) : m_server(server) {}

    // The new database's URI; empty when it cannot be made.
    QString make(bool withTable);
    // The name of the database made last.
    QString last() const { return m_last; }

private:
    PgServer& m_server;
    int m_count = 0;
    QString m_last;
};
