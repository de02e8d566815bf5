#pragma once

#include "core/payout/ledger.h"
#include "core/payout/ledgerstate.h"
#include "core/rates/rates.h"
#include "core/store/kundensatz.h"

#include <QSet>
#include <QVector>

// What a run books, computed from the customers and the ledger alone: the
// same for a dry run and a run, the writing left to the caller.
namespace payout {

// An item's value in cents: the whole price (the refund rule's rounding)
// times the rate in %, rounded to a whole number, halves away from zero. The
// rate is a decimal as typed: a product that is a half but for the binary
// fraction's error counts as a half.
qint64 itemCents(double wholePrice, double rate);

// Cents as the statements show them: "12,34", "-0,05".
QString euroText(qint64 cents);

// A minimum amount as typed, in euros with a decimal comma (or point):
// "10", "0,50". Its cents, or why it is refused, a German sentence: no
// amount, more than two places after the comma, negative, below 0,01 € or
// above MaxMinimum.
struct MinimumEntry
{
    qint64 cents = 0;
    QString refusal; // empty when the text is taken
};
MinimumEntry minimumFromText(const QString& text);

// The customers' columns a run looks at (with ID and Von): a store may read
// only these for it.
kunden::Columns runColumns();
// Of them, those that only name the customers in the rows a run books.
kunden::Columns nameColumns();

// The customers a run works on, in ascending ID as the store holds them.
struct RunInput
{
    const QVector<Kundensatz>* records = nullptr;
    // Customers whose price cannot be valued (not a number in the store, or
    // beyond bounds::MaxPrice): nothing is booked for their purchases.
    QSet<qint32> unvalued;
    accounting::Rates rates;
    qint64 minimum = Vorgaben::DefaultMinimum;
    QDate date;
    QString created; // ISO 8601 with time
    QString place;
    // The fewest items one thread settles: more are shared out in ranges of
    // recruiters.
    size_t partItems = 4096;
};

struct Plan
{
    Lauf lauf;                            // Nr is the next run's
    std::vector<Posten> posten;           // by Empfaenger, Kunde, Linie
    std::vector<Auszahlung> auszahlungen; // by Empfaenger
    int neu = 0;
    int geaendert = 0;
    int entfaellt = 0;
    qint64 postenSum = 0;
    qint64 paidSum = 0;
    // Customers nothing was booked for, as RunInput::unvalued names them,
    // where they stand on some recruiter's lines; ascending.
    QVector<qint32> unvalued;
    // For each "entfällt" and "Storno" row (its index in posten), the run of
    // the booking whose names it carries: a ledger read without the items'
    // names (see file::readLedger) fills them in from there.
    std::vector<std::pair<size_t, int>> namesFrom;

    // Nothing to book: a run now would write nothing.
    bool isEmpty() const { return posten.empty() && auszahlungen.empty(); }
};

// The next run: every item booked to its current value, every recruiter
// whose balance reaches the minimum paid. The state is the ledger's.
Plan planRun(const Ledger& ledger, const LedgerState& state, const RunInput& input);
Plan planRun(const Ledger& ledger, const RunInput& input);

// The cancellation of the ledger's cancellable run (Ledger::cancellable()),
// which must be there: the opposite of each of its rows.
Plan planCancellation(const Ledger& ledger, const RunInput& input);

// The customers whose names the plan's rows carry, ascending: the
// customers of its "neu" and "geändert" rows and its payouts' recipients.
std::vector<qint32> namedIds(const Plan& plan);
// Gives those rows the names of the records (planRun does it): a store that
// read the customers without their names for the run reads the names of
// namedIds into the records and names the rows again. A recipient without a
// record keeps the names of his latest payout.
void nameRows(Plan& plan, const QVector<Kundensatz>& records);

// The ledger as it stands once the plan is booked, as a dry run's
// statements show it.
Ledger withPlan(Ledger ledger, const Plan& plan);

// A recruiter's balance after the ledger's runs up to run nr (0: all): the
// sum of his Posten less the sum of his Auszahlungen.
qint64 balanceAfter(const Ledger& ledger, qint32 empfaenger, int nr = 0);

} // namespace payout
