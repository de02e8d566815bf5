#include "gui/payout/transferpanel.h"

#include "core/bank/bankday.h"
#include "core/bank/transfers.h"
#include "core/clock/clock.h"
#include "core/messages/messages.h"
#include "core/store/repository.h"
#include "gui/payout/banktexts.h"
#include "gui/payout/resultmessage.h"
#include "gui/widgets/savefile.h"
#include "gui/widgets/twips.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>

TransferPanel::TransferPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Überweisungsdatei des Laufs"), parent)
{
    using twips::control, twips::label;
    Label_Ausfuehrung = label(this, "Label_Ausfuehrung", "Ausfü&hrung am:", {240, 360, 1170, 195});
    Date_Ausfuehrung =
        control<QDateEdit>(this, "Date_Ausfuehrung", "Ausführung am", {1470, 300, 1335, 285});
    Label_Dateien = label(this, "Label_Dateien", "", {2925, 360, 3195, 390});

    Label_Ausfuehrung->setBuddy(Date_Ausfuehrung);
    Label_Dateien->setWordWrap(true);
    Label_Dateien->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Date_Ausfuehrung->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    Date_Ausfuehrung->setCalendarPopup(true);
    Date_Ausfuehrung->setDate(bank::nextBankWorkingDay(calendar::today()));
    // Its text alone would be read without saying what it is.
    Label_Dateien->setAccessibleName(QStringLiteral("Überweisungsdatei des Laufs"));
}

QDate TransferPanel::execution() const
{
    return Date_Ausfuehrung->date();
}

QWidget* TransferPanel::dateControl() const
{
    return Date_Ausfuehrung;
}

void TransferPanel::showMakings(const QString& text)
{
    Label_Dateien->setText(text);
    Label_Dateien->setAccessibleDescription(text);
}

namespace transferfile {
namespace {

const QString XmlSuffix = QStringLiteral(".xml");

// The folder of the last transfer file saved in this run.
savefile::Folder g_folder;

} // namespace

void make(QWidget* parent, const payout::Ledger& ledger, const payout::Vorgaben& vorgaben,
          const bank::BankRead& bank, int lauf, const QDate& execution)
{
    const bank::TransferPlan plan =
        bank::planTransfers(ledger, vorgaben, bank, lauf, execution, calendar::now());
    if (plan.isRefused()) {
        messages::show(plan.refusal, messages::Icon::Warning);
        return;
    }
    if (!plan.leftOut.isEmpty() &&
        messages::show(banktext::leftOutQuestion(plan), messages::Icon::Question,
                       messages::Buttons::YesNo) != messages::Answer::Yes)
        return;
    const QString path = savefile::askName(
        parent, QStringLiteral("Überweisungsdatei speichern"),
        QDir(g_folder.path()).filePath(bank::transfersFileName(*ledger.lauf(lauf))),
        QStringLiteral("XML-Dateien (*.xml)"), XmlSuffix);
    if (path.isEmpty())
        return;
    const bank::MadeFile made =
        bank::makeTransferFile(*bank::bankOf(store::repository()), plan, path, calendar::now());
    if (!made.result) {
        payoutmessage::tell(made.result);
        return;
    }
    g_folder.remember(path);
    messages::show(banktext::made(made.making, path), messages::Icon::Information);
}

} // namespace transferfile
