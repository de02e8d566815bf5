#include "core/payout/ledgercopy.h"

#include <algorithm>

namespace payout {
namespace {

// Orders a ledger's rows and run numbers by run.
struct ByLauf
{
    template <typename Row> bool operator()(const Row& row, int nr) const { return row.Lauf < nr; }
    template <typename Row> bool operator()(int nr, const Row& row) const { return nr < row.Lauf; }
};

// The rows of run nr among rows in the order of their key, which begins
// with the run.
template <typename Row> std::vector<Row> rowsOf(const std::vector<Row>& rows, int nr)
{
    const auto [from, to] = std::equal_range(rows.cbegin(), rows.cend(), nr, ByLauf());
    return std::vector<Row>(from, to);
}

// A run of the ledger with its rows, as the plan that books it.
Plan runOf(const Ledger& ledger, const Lauf& lauf)
{
    Plan plan;
    plan.lauf = lauf;
    plan.posten = rowsOf(ledger.posten, lauf.Nr);
    plan.auszahlungen = rowsOf(ledger.auszahlungen, lauf.Nr);
    return plan;
}

bool sameRun(const Plan& a, const Plan& b)
{
    return a.lauf == b.lauf && a.posten == b.posten && a.auszahlungen == b.auszahlungen;
}

} // namespace

store::Result runsToCarry(const Ledger& source, const Ledger& target, std::vector<Plan>& runs)
{
    runs.clear();
    const qsizetype shared = std::min(source.laeufe.size(), target.laeufe.size());
    for (qsizetype i = 0; i < shared; ++i) {
        if (!sameRun(runOf(source, source.laeufe[i]), runOf(target, target.laeufe[i])))
            return store::Result::failed(
                0, QStringLiteral("Das Auszahlungsbuch des Ziels stimmt ab dem Lauf Nr. %1 nicht "
                                  "mit dem der Quelle überein; es wird nicht überschrieben.")
                       .arg(target.laeufe[i].Nr));
    }
    for (qsizetype i = shared; i < source.laeufe.size(); ++i)
        runs.push_back(runOf(source, source.laeufe[i]));
    return store::Result::done();
}

bool takesSettings(const Ledger& source, const Ledger& target)
{
    return source.laeufe.size() >= target.laeufe.size();
}

} // namespace payout
