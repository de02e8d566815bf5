#pragma once

#include "core/bank/bankstore.h"
#include "core/bank/transferfile.h"
#include "core/payout/ledger.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// The transfer file of a payout run: who is paid by bank transfer, who is
// left out, and the file written and recorded.
namespace bank {

// A payout of the run that the file leaves out: its recipient has no bank
// details.
struct LeftOut
{
    QString kundenNummer;
    QString name;
    qint64 cents = 0;
};

struct TransferPlan
{
    // Why no file can be made for the run, a German sentence; empty when it
    // can.
    QString refusal;
    int lauf = 0;
    TransferMessage message;
    QVector<LeftOut> leftOut;
    qint64 sum = 0; // cents of the transfers

    bool isRefused() const { return !refusal.isEmpty(); }
};

// The file of run lauf: one transfer per positive payout whose recipient has
// bank details, to the account's holder, paid from the business's account
// (vorgaben) on the execution date. The message id comes from the run, the
// creation time from the run's first making (or now, at the first), so a
// file made again is the same. Refused for a run that is not there, is
// cancelled or is a cancellation, without the business's account, or when
// no payout has bank details.
TransferPlan planTransfers(const payout::Ledger& ledger, const payout::Vorgaben& vorgaben,
                           const BankRead& bank, int lauf, const QDate& execution,
                           const QDateTime& now);

// Who is left out and with what sum, a German message for the question
// before the file is written; empty when nobody is.
QString leftOutText(const TransferPlan& plan);
// The file name proposed for the run's file: "Überweisungen Nr. 3 31.12.2026.xml".
QString transfersFileName(const payout::Lauf& lauf);
// When the run's file was made and how often, for the window: "noch nicht
// erstellt", "erstellt am 31.12.2026 um 12:00", "3-mal erstellt, zuletzt am
// 31.12.2026 um 12:00".
QString makingsText(const BankRead& bank, int lauf);

// Writes the plan's file at path (never half of it, private to its owner)
// and records its making in the store, stamped now.
struct MadeFile
{
    store::Result result;
    Dateierstellung making;
};
MadeFile makeTransferFile(BankStore& store, const TransferPlan& plan, const QString& path,
                          const QDateTime& now);

} // namespace bank
