#pragma once

#include "core/payout/filerun.h"
#include "core/payout/ledger.h"
#include "core/payout/plan.h"
#include "core/store/result.h"

#include <QString>

#include <span>

struct sqlite3;
namespace sqlite {
class Statement;
}

// The ledger in a store file, on a connection the caller holds; the caller
// also holds the transaction that a run's reads and writes share.
namespace payout::file {

// Whether the file has the ledger's tables (all four, or none: a file
// with only some of them is damaged, and says so).
store::Result hasLedger(sqlite3* db, bool* has);
// Makes the ledger's tables and triggers, and the bank details' tables
// where the file has none.
store::Result createLedger(sqlite3* db);

// The whole ledger; with ItemNames::Left the items' customer numbers and
// names stay null, as a run needs them only for the items it drops or
// cancels (fillDroppedNames).
enum class ItemNames
{
    Read,
    Left
};
store::Result readLedger(sqlite3* db, Ledger& ledger, ItemNames names = ItemNames::Read);
// The ledger and the payout settings of the file at path, the items read by
// ranges on connections of their own at once. The caller keeps every other
// writer out meanwhile (a run's transaction does), so that all of the
// connections see the same state.
// A range holds rangeRows items at least.
store::Result readLedgerAt(const QString& path, Ledger& ledger, Vorgaben& vorgaben,
                           ItemNames names = ItemNames::Read, qint64 rangeRows = 16384);
// Makes the ledger and the tables beside it where the file lacks them, and
// then marks the file's schema as the current one.
store::Result ensureLedger(sqlite3* db);
// Whether the ledger holds any item.
bool hasItems(sqlite3* db);
// Gives the plan's "entfällt" and "Storno" rows the names of the bookings
// they drop or cancel (Plan::namesFrom).
store::Result fillDroppedNames(sqlite3* db, Plan& plan);
// The payout settings; a key that is missing or holds no valid value has its
// default.
store::Result readVorgaben(sqlite3* db, Vorgaben& vorgaben);
store::Result writeVorgaben(sqlite3* db, const Vorgaben& vorgaben);
// Writes a plan's run, items and payouts, counting each row in progress
// (when given) and ending with the cancelled refusal when it is cancelled.
store::Result book(sqlite3* db, const Plan& plan, RunProgress* progress = nullptr);
// Binds a row's values (valuesOf) to the statement's parameters 1, 2, ...
void bindValues(sqlite::Statement& stmt, std::span<const Value> values);

} // namespace payout::file
