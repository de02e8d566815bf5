#pragma once

#include "core/payout/ledger.h"
#include "core/payout/plan.h"
#include "core/rates/rates.h"
#include "core/store/backend.h"
#include "core/store/result.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// A payout run on a store file: the customers and the ledger read, the run
// computed and booked in one transaction that no other writer comes between.
// The request, its outcome and the computation are the same on a server
// (serverledger.h).
namespace payout {

enum class RunKind
{
    Dry,   // computes and writes nothing
    Book,  // books the run
    Cancel // books the cancellation of the cancellable run
};

// What a window sees of a run working on another thread, and how it asks
// the run to stop.
struct RunProgress
{
    // The rows read and written so far: the customers, the ledger's rows and
    // the rows booked.
    std::atomic<qint64> rows{0};
    // Set from any thread: the run ends before it commits, booking nothing.
    std::atomic<bool> cancelled{false};

    void add(qint64 n) { rows.fetch_add(n, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }
};

struct RunRequest
{
    RunKind kind = RunKind::Dry;
    QDate date; // the run's date
    accounting::Rates rates;
    // Cents, in place of the stored minimum amount for this run.
    std::optional<qint64> minimum;
    // The run a cancellation is meant for, as the user saw the ledger; the
    // cancellation is refused when another run has become the cancellable
    // one meanwhile. 0: whichever run is cancellable.
    int cancels = 0;
    // Counted and asked while the run works; none when null. Not owned.
    RunProgress* progress = nullptr;
};

// Why a cancellation meant for run `cancels` is refused on this ledger;
// empty when it is not.
QString cancelRefusal(const Ledger& ledger, int cancels);

struct RunOutcome
{
    store::Result result; // refusals with number 0 and the German reason
    Plan plan;
    // The run was written (not for a dry run, nor for a plan with nothing
    // to book).
    bool booked = false;
};

// The run of the request on the store file at path. A file without the
// ledger gets it with the first run it books.
RunOutcome runOnFile(const QString& path, const RunRequest& request);

// The ledger and the payout settings of a store file, read in one
// transaction; an empty ledger and the default settings when the file has
// no ledger yet.
struct LedgerRead
{
    bool exists = false;
    Ledger ledger;
    Vorgaben vorgaben;
};
store::Result readFileLedger(const QString& path, LedgerRead& read);
// Stores the payout settings, making the ledger when the file has none.
store::Result writeFileVorgaben(const QString& path, const Vorgaben& vorgaben);
// Adds the runs of another store's ledger that the file lacks
// (runsToCarry) and takes its payout settings (takesSettings), in one
// transaction, making
// the ledger when the file has none; nothing when the source has no ledger.
// *carried receives the number of runs added.
store::Result carryIntoFile(const QString& path, const LedgerRead& source, int* carried);

// The steps of a run that books: its rows are written in one transaction,
// so a process that ends at any step leaves the ledger as it was or with the
// whole run.
enum class RunStep
{
    BeforeTransaction,
    LedgerMade,   // a file without the ledger has its tables now
    HalfTheItems, // half of the run's items are written
    BeforeCommit,
    AfterCommit
};
// Called at every step of every booking run. The program sets none; a test
// process sets one to end itself at a step and look at the file.
void setRunStepHook(std::function<void(RunStep)> hook);
void reachRunStep(RunStep step);

// The refusal of a run whose progress was cancelled before it committed.
QString cancelledText();

// Why a run's date is refused, empty when it is not: no date, or before the
// ledger's latest run.
QString dateRefusal(const Ledger& ledger, const QDate& date);
// Why the request cannot run on this ledger, empty when it can: its date
// (dateRefusal), or a cancellation that cancelRefusal refuses.
QString requestRefusal(const Ledger& ledger, const RunRequest& request);
// The plan of a request that requestRefusal lets pass, on a store's ledger,
// the state it has booked, payout settings and customers as its run's transaction read them (detail
// as the store's reader gave it: a price the file holds as no number is not
// valued), stamped with this moment and this desk.
Plan planRequest(const Ledger& ledger, const LedgerState& state, const Vorgaben& vorgaben,
                 const QVector<Kundensatz>& records, const store::LoadDetail& detail,
                 const RunRequest& request);

} // namespace payout
