#pragma once

#include "core/payout/ledger.h"

#include <compare>
#include <vector>

namespace payout {

// A triple (recruiter, customer, line) in the order of the Posten key.
struct ItemKey
{
    qint32 empfaenger = 0;
    qint32 kunde = 0;
    int linie = 0;

    friend auto operator<=>(const ItemKey&, const ItemKey&) = default;
};

// What a ledger has booked, as a run needs it: for each triple the sum of
// the counted runs' rows and the latest of them, and each recruiter's
// balance with his latest payout. It comes from the ledger alone, so that it
// can be worked out while the customers are read; it points into the
// ledger, which must outlive it and stay as it is.
class LedgerState
{
public:
    struct Booked
    {
        ItemKey key;
        qint64 sum = 0;
        const Posten* latest = nullptr;
    };
    struct Account
    {
        qint32 empfaenger = 0;
        qint64 balance = 0;
        const Auszahlung* latestPayout = nullptr;
    };

    explicit LedgerState(const Ledger& ledger);
    // By key: the triples of the runs that are neither cancelled nor a
    // cancellation.
    const std::vector<Booked>& booked() const { return m_booked; }
    // By recruiter: everyone the ledger has a row for.
    const std::vector<Account>& accounts() const { return m_accounts; }

private:
    std::vector<Booked> m_booked;
    std::vector<Account> m_accounts;
};

} // namespace payout
