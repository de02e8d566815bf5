#pragma once

#include "core/payout/filerun.h"
#include "core/store/kundensatz.h"

#include <QList>
#include <QString>

namespace payout {
class LedgerStore;
}

// What the tests of the payout window and of the commands share.
namespace payoutdata {

// Otto recruited Anna and Clara, Anna recruited Bernd. The first run books
// Otto 50 * 7 + 20 * 7 + 30 * 4 = 610 cents and Anna 30 * 7 = 210.
QList<Kundensatz> family();

// The ledger of a store file, or of any ledger store; a failed read is
// logged and gives an empty one.
payout::LedgerRead ledgerOf(const QString& path);
payout::LedgerRead readOf(payout::LedgerStore& store);

} // namespace payoutdata
