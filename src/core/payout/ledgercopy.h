#pragma once

#include "core/payout/ledger.h"
#include "core/payout/plan.h"
#include "core/store/result.h"

#include <vector>

// The ledger of one store carried into another with its customers (ravelon-db
// copy). The target's rows are never changed: it receives the source's runs
// that follow its own, and only when the runs it has are the source's.
namespace payout {

// The runs of source that target lacks, in order, each as the plan that
// books it. The runs target has must be source's first ones, row for row;
// a target with more runs than source, beginning with all of source's,
// lacks none. Otherwise failed with the German reason, naming the first run
// that differs.
store::Result runsToCarry(const Ledger& source, const Ledger& target, std::vector<Plan>& runs);
// Whether the target takes the source's payout settings: unless it holds
// runs the source lacks (the source is an older copy), whose settings are
// the newer ones.
bool takesSettings(const Ledger& source, const Ledger& target);

} // namespace payout
