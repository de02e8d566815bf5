#pragma once

#include "core/payout/filerun.h"
#include "core/store/result.h"

#include <QString>

#include <functional>

// The payout ledger on a PostgreSQL server, given by its connection URI:
// the same requests as on a store file, computed by the same plan, each in
// one transaction on a connection of its own. A run and a cancellation take
// the run lock, so that no two desks book at once (a desk that finds another
// desk's run under way is told so at once), and lock the table Kunden
// against every writer until they end; a dry run and a read see one
// snapshot and wait for nobody. A server whose schema predates the ledger
// (version 2) keeps its customers; every payout that would write is refused
// there with the German reason that names the upgrade.
namespace payout {

// The run of the request on the server. Unlike a file, a server does not
// get the ledger with its first run: the desks may not make tables.
RunOutcome runOnServer(const QString& uri, const RunRequest& request);
// The ledger and the payout settings of the server, as readFileLedger reads
// a file's.
store::Result readServerLedger(const QString& uri, LedgerRead& read);
// Stores the payout settings.
store::Result writeServerVorgaben(const QString& uri, const Vorgaben& vorgaben);
// As carryIntoFile, under the run lock.
store::Result carryIntoServer(const QString& uri, const LedgerRead& source, int* carried);

// The key of the advisory lock (per database, held until the transaction
// ends) that a run holds: the ASCII bytes of "Laeufe" read as one number.
inline constexpr qint64 RunLockKey = 0x4c6165756665;

// For tests: runs while a run or cancellation holds its locks, before it
// reads; an empty function removes it.
void setRunLockedHook(std::function<void()> hook);

} // namespace payout
