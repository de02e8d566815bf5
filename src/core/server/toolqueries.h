#pragma once

#include "core/store/kundensatz.h"
#include "core/store/result.h"

#include <QString>
#include <QVector>

// Questions to a server's database that need no open store, each through a
// connection of its own that reads only what it asks for.
namespace server {

// Whether the database answers that it has no table Kunden; false as well
// when it cannot be asked.
bool lacksKundenTable(const QString& uri);

enum class DownlineRead
{
    Read,      // rows holds the customer and his downline, or nothing
    Failed,    // the server cannot be reached: the result says why, in German
    Unsuitable // the table cannot be read this way: the whole table then
};

// The customer with this ID and his downline four lines deep, read through
// one recursive query over the index on Von: every customer once, in
// ascending ID, with all fields. Of these alone the structure is the one the
// whole table gives, as it is for a file read through its index. A customer
// with no such ID leaves rows empty. Unsuitable where the table holds an ID
// that the whole table's load would refuse, or a value that cannot stand in
// a record, or the query fails: the load then reads the whole table, with
// its messages.
DownlineRead readDownline(const QString& uri, qint32 id, QVector<Kundensatz>& rows,
                          store::Result& result);

} // namespace server
