#pragma once

#include "core/payout/ledger.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The texts of a run for the print preview, made from the ledger alone, so
// that an old run's statement reads the same however the customers changed
// since. Lines are separated by CR LF, with none after the last, as in the
// other reports.
namespace payout {

// The page break between the statements of several recruiters: a form feed
// at the start of the next one's first line.
inline constexpr QChar PageBreak = QChar(u'\f');

// What one recruiter's statement of a run says.
struct StatementFigures
{
    qint64 runSum = 0;  // his items of the run
    qint64 forward = 0; // his balance before the run
    qint64 paid = 0;    // paid to him by the run
    qint64 carried() const { return forward + runSum - paid; }
};
StatementFigures statementFigures(const Ledger& ledger, int lauf, qint32 empfaenger);

// The recruiters a run booked items or payouts for, in ascending ID.
QVector<qint32> recipientsOf(const Ledger& ledger, int lauf);

// The statement of run lauf for a recruiter: the business's lines, the run's
// number and date, his customer number and name, every item of the run with
// customer number, name, line, whole price, rate, amount and reason, then
// the run's sum, the balance brought forward, the payout and the balance
// carried.
QString statementText(const Ledger& ledger, const Vorgaben& vorgaben, int lauf, qint32 empfaenger);
// Every recipient's statement of the run, each starting on a new page.
QString allStatementsText(const Ledger& ledger, const Vorgaben& vorgaben, int lauf);

// The payouts of a run: customer number, name and amount of each, then the
// sum.
QString payoutListText(const Ledger& ledger, const Vorgaben& vorgaben, int lauf);
// The same as CSV (core/csv): customer number, first name, last name and
// amount with a decimal comma, no heading, a last line with the sum.
QByteArray payoutListCsv(const Ledger& ledger, int lauf);

// The name a recruiter has in a run: his customer number, salutation and
// names as the ledger last holds them at that run.
struct RecipientName
{
    QString KundenNummer;
    QString Anrede;
    QString Vorname;
    QString Nachname;
    QString display() const; // "Herr Hans Müller"
};
RecipientName recipientName(const Ledger& ledger, int lauf, qint32 empfaenger);

// A recipient of a run as a list of them shows him.
struct Recipient
{
    qint32 id = 0;
    RecipientName name; // as recipientName() gives it
    qint64 paid = 0;    // paid to him by the run, in cents
};
// Every recipient of the run (recipientsOf), in ascending ID, found in one
// pass over the ledger however many there are.
QVector<Recipient> recipientsNamed(const Ledger& ledger, int lauf);

// The file name a PDF of the run's statements gets: "Abrechnungen Nr. 3
// 31.12.2026.pdf".
QString statementsFileName(const Lauf& lauf);

} // namespace payout
