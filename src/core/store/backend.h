#pragma once

#include "core/store/kundensatz.h"
#include "core/store/result.h"
#include "core/store/storedvalues.h"

#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace store {

// What reading found besides the records: the stored values that the records
// cannot give back as they are, and the values that do not fit their column.
struct LoadDetail
{
    StoredTable stored;
    Misfits misfits;
    // The largest customer ID the payout ledger names, 0 without a ledger:
    // once the ledger names an ID, no new customer gets it again.
    qint32 largestLedgerId = 0;
};

using kunden::AllColumns;

// A record as it was read or shown, with what the file holds where the record
// cannot give it back (the file's stored values; null on the server), and
// the columns a guarded write compares with the row: it goes through only
// while the row of record.ID still holds these values in these columns (none:
// while the row is there).
struct HeldRow
{
    const Kundensatz& record;
    const StoredValues* stored = nullptr;
    kunden::Columns columns = AllColumns;
};

// What an edit started from: a record as it was shown, with its stored
// values then. Changes that reach the copy later leave it as it is.
struct KeptRecord
{
    Kundensatz record;
    StoredValues stored;

    // The row held to these values in these columns.
    HeldRow held(kunden::Columns columns) const
    {
        return {record, stored.columns ? &stored : nullptr, columns};
    }
};

// What other programs changed since the last look: the customers of these
// IDs, or everything when whole is set. checkVersions says that changes
// may have been missed (the connection was away): then also every customer
// whose row version differs from the copy's, and every one that is new or
// gone, counts as changed.
struct OutsideChanges
{
    QVector<qint32> ids;
    bool whole = false;
    bool checkVersions = false;

    bool isEmpty() const { return ids.isEmpty() && !whole && !checkVersions; }
};

// Two notices of runs booked in the payout ledger taken together, each the
// number of the latest run told or 0 when runs may have been booked unseen:
// the later number, or 0 when either is.
inline qint32 joinedRuns(std::optional<qint32> told, qint32 latest)
{
    if (!told)
        return latest;
    return *told == 0 || latest == 0 ? 0 : std::max(*told, latest);
}

// A row's ID and the version the server keeps of it.
struct RowVersion
{
    qint32 id = 0;
    qint32 version = 0;
};

// One store of customers: the SQLite file or a PostgreSQL server. Each write
// is one transaction of its own; nothing is half-written. Every operation
// returns its outcome with, when the engine refused or failed, its error.
class Backend
{
public:
    virtual ~Backend() = default;

    // The file's path, or the server as "host/dbname" without credentials;
    // for messages.
    virtual QString name() const = 0;
    virtual bool isServer() const = 0;
    // Where another connection finds the same store: the file's path, or
    // the server's connection URI as it was given, which never holds a
    // password (the server refuses to open one that does).
    virtual QString location() const { return name(); }

    // Every row of Kunden in ascending ID; the server also sets rowVersion.
    // detail also receives the ledger's largest ID.
    virtual Result loadAll(QVector<Kundensatz>& rows, LoadDetail& detail) = 0;
    // The rows of these IDs as they are now, in ascending ID; an ID without
    // a row is left out.
    virtual Result fetch(const QVector<qint32>& ids, QVector<Kundensatz>& rows) = 0;

    // A new customer. The file takes record.ID as given; the server takes
    // the largest ID plus one inside the insert's transaction and sets
    // record.ID (and rowVersion) to what it wrote.
    virtual Result insert(Kundensatz& record) = 0;
    // Writes the columns set in `columns` from `changed` into the row of
    // held, only while that row still holds held's values in held.columns
    // (usually the columns written: the others may have changed meanwhile).
    // The server sets changed to the row as it now is, with the other
    // columns as the others wrote them and the row's new version.
    virtual Result update(const HeldRow& held, Kundensatz& changed, kunden::Columns columns) = 0;
    // Whether the row still holds held's values in held.columns; with none,
    // whether it is there.
    virtual Result stillHeld(const HeldRow& held) = 0;
    // Deletes the row of held while it still holds held's values in held.columns.
    virtual Result remove(const HeldRow& held) = 0;

    // The bulk operations, each in one transaction over every row of the
    // store (also rows this program has not read yet).
    virtual Result deleteAll() = 0;
    virtual Result clearAllLinks() = 0;
    // Writes these customers, keeping their IDs, into a store without any,
    // in one transaction; NotEmpty when it holds customers.
    virtual Result insertAll(const QVector<Kundensatz>& records) = 0;

    // Changes made by other programs. The callback runs (on the thread that
    // made the back end, from its event loop) when some may be waiting;
    // takeOutsideChanges then hands them over. The file never calls it.
    virtual void setOutsideChangeCallback(std::function<void()> callback) { (void)callback; }
    virtual OutsideChanges takeOutsideChanges() { return {}; }
    // The runs other programs booked in the payout ledger since the last
    // look, told by the same callback: the number of the latest run told,
    // or 0 when runs may have been booked unseen (the connection was away);
    // nothing when none was told.
    virtual std::optional<qint32> takeLedgerChange() { return std::nullopt; }

    // Whether the store can be reached now; the server's connection may be
    // away for a while, and the outside-change callback also runs when it
    // goes or comes back. The file is always there.
    virtual bool isConnected() const { return true; }
    // The ID and version of every row in ascending ID, so that a copy can be
    // compared with the store after changes were missed; the file keeps no
    // versions and gives none (Failed, without an engine error).
    virtual Result rowVersions(QVector<RowVersion>& rows)
    {
        rows.clear();
        return {Outcome::Failed, {}, {}};
    }
};

} // namespace store
