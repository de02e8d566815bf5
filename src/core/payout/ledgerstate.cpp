#include "core/payout/ledgerstate.h"

#include <algorithm>

namespace payout {
namespace {

// A row of the ledger by its key, and where it stands in the ledger.
struct RowAt
{
    ItemKey key;
    int lauf = 0;
    qsizetype at = 0;
};

// The runs whose rows count for the booked state: neither cancelled nor a
// cancellation, indexed by Nr.
std::vector<bool> countedRuns(const Ledger& ledger)
{
    int last = 0;
    for (const Lauf& l : ledger.laeufe)
        last = std::max(last, l.Nr);
    std::vector<bool> counted(size_t(last) + 1, true);
    counted[0] = false;
    for (const Lauf& l : ledger.laeufe) {
        if (l.Storno > 0) {
            counted[size_t(l.Nr)] = false;
            if (size_t(l.Storno) < counted.size())
                counted[size_t(l.Storno)] = false;
        }
    }
    return counted;
}

// Sorts rows that come as a few ascending stretches, as a ledger's rows do
// (each run's rows in key order, the runs one after the other), by merging
// the stretches: stable, and in linear time for one stretch.
template <typename T, typename Less> void mergeStretches(std::vector<T>& rows, Less less)
{
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < rows.size(); ++i) {
        if (less(rows[i], rows[i - 1]))
            bounds.push_back(i);
    }
    bounds.push_back(rows.size());
    if (bounds.size() <= 2)
        return;
    std::vector<T> merged(rows.size());
    while (bounds.size() > 2) {
        std::vector<size_t> next{0};
        for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const size_t from = bounds[r];
            const size_t middle = bounds[r + 1];
            const size_t to = r + 2 < bounds.size() ? bounds[r + 2] : middle;
            std::merge(rows.begin() + qsizetype(from), rows.begin() + qsizetype(middle),
                       rows.begin() + qsizetype(middle), rows.begin() + qsizetype(to),
                       merged.begin() + qsizetype(from), less);
            next.push_back(to);
        }
        rows.swap(merged);
        bounds.swap(next);
    }
}

} // namespace

LedgerState::LedgerState(const Ledger& ledger)
{
    const std::vector<bool> counted = countedRuns(ledger);
    const auto byKeyAndRun = [](const RowAt& a, const RowAt& b) {
        return a.key != b.key ? a.key < b.key : a.lauf < b.lauf;
    };
    std::vector<RowAt> rows(ledger.posten.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Posten& p = ledger.posten[i];
        rows[i] = {{p.Empfaenger, p.Kunde, p.Linie}, p.Lauf, qsizetype(i)};
    }
    mergeStretches(rows, byKeyAndRun);
    for (const RowAt& row : rows) {
        const Posten& p = ledger.posten[size_t(row.at)];
        if (m_accounts.empty() || m_accounts.back().empfaenger != p.Empfaenger)
            m_accounts.push_back({p.Empfaenger, 0, nullptr});
        m_accounts.back().balance += p.Betrag;
        if (p.Lauf <= 0 || size_t(p.Lauf) >= counted.size() || !counted[size_t(p.Lauf)])
            continue;
        if (m_booked.empty() || m_booked.back().key != row.key)
            m_booked.push_back({row.key, 0, nullptr});
        m_booked.back().sum += p.Betrag;
        m_booked.back().latest = &p;
    }
    rows = std::vector<RowAt>(ledger.auszahlungen.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Auszahlung& a = ledger.auszahlungen[i];
        rows[i] = {{a.Empfaenger, 0, 0}, a.Lauf, qsizetype(i)};
    }
    mergeStretches(rows, byKeyAndRun);
    // The payouts joined to the accounts, both by recruiter.
    std::vector<Account> joined;
    joined.reserve(m_accounts.size());
    auto account = m_accounts.cbegin();
    for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
        for (; account != m_accounts.cend() && account->empfaenger < row->key.empfaenger; ++account)
            joined.push_back(*account);
        if (account != m_accounts.cend() && account->empfaenger == row->key.empfaenger)
            joined.push_back(*account++);
        else if (joined.empty() || joined.back().empfaenger != row->key.empfaenger)
            joined.push_back({row->key.empfaenger, 0, nullptr});
        const Auszahlung& a = ledger.auszahlungen[size_t(row->at)];
        joined.back().balance -= a.Betrag;
        joined.back().latestPayout = &a;
    }
    joined.insert(joined.end(), account, m_accounts.cend());
    m_accounts = std::move(joined);
}

} // namespace payout
