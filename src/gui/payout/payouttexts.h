#pragma once

#include <QString>

namespace payout {
struct Ledger;
struct Lauf;
struct Plan;
} // namespace payout

// The texts of the payout window: its questions, its messages and what its
// lists say of a run.
namespace payouttext {

// What a plan books, a line each: the items with their reasons and sum, the
// payouts, and the customers whose price could not be valued.
QString planSummary(const payout::Plan& plan);
// The dry run's result as the window shows it, marked as not booked.
QString dryRunSummary(const payout::Plan& plan);
QString nothingToBook();
QString runQuestion(const payout::Plan& plan);
QString booked(const payout::Plan& plan);
// Cancelling run nr of the ledger by a new run: what it books, and the
// warning that transferred payouts stay owed.
QString cancelQuestion(const payout::Ledger& ledger, int nr);
QString cancelled(const payout::Plan& plan);

// A run's note in the list: a cancellation, cancelled, or a dry run.
QString runNote(const payout::Ledger& ledger, const payout::Lauf& lauf, bool dry);

// The counter of the busy window.
QString rowsDone(qint64 rows);

// A dry run's statements and payout list: each page says that nothing was
// booked.
QString markedDry(QString text);
// The PDF file name of a dry run's statements, from the booked one's.
QString dryFileName(const QString& fileName);

QString settingsStored();
// The ledger cannot be read; reason is the store's.
QString unreadable(const QString& reason);

} // namespace payouttext
