#pragma once

#include "core/payout/filerun.h"

#include <QString>

#include <memory>

namespace store {
class CustomerRepository;
}

// The ledger of a store, on the file or on a server, as the payout window
// and the commands use it; each call works in a transaction of its own.
namespace payout {

class LedgerStore
{
public:
    virtual ~LedgerStore() = default;

    // The run of the request: computed from the store's customers and
    // ledger as they are now, and booked unless it is a dry run.
    virtual RunOutcome run(const RunRequest& request) = 0;
    virtual store::Result read(LedgerRead& read) = 0;
    virtual store::Result writeVorgaben(const Vorgaben& vorgaben) = 0;
    // Takes over another store's ledger with its customers (ravelon-db
    // copy): the source's runs this ledger lacks (runsToCarry, refused when
    // the two differ) and, unless this ledger is the newer one
    // (takesSettings), its payout settings, in one transaction; nothing when
    // the source has no ledger. *carried receives the number of runs
    // added.
    virtual store::Result carry(const LedgerRead& source, int* carried) = 0;
};

// The ledger of the store file at path.
std::unique_ptr<LedgerStore> fileLedger(const QString& path);
// The ledger of the server at the connection URI.
std::unique_ptr<LedgerStore> serverLedger(const QString& uri);
// The ledger of a store named on the command line: a server's URI or a file.
std::unique_ptr<LedgerStore> ledgerAt(const QString& store);
// The ledger of the store the repository has open, on the file or the
// server. The runs it books tell the repository the IDs they name, so that
// none of them is given again.
std::unique_ptr<LedgerStore> ledgerOf(store::CustomerRepository& customers);

} // namespace payout
