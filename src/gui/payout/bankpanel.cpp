#include "gui/payout/bankpanel.h"

#include "core/bank/sepatext.h"
#include "core/messages/messages.h"
#include "core/payout/statement.h"
#include "core/store/kundensatz.h"
#include "core/store/repository.h"
#include "gui/payout/accountboxes.h"
#include "gui/payout/banktexts.h"
#include "gui/payout/resultmessage.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wrapbutton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// How much a customer number takes when typed, as the customer window has it.
constexpr int NumberLength = 20;

} // namespace

BankPanel::BankPanel(QWidget* parent) : QGroupBox(QStringLiteral("Bankverbindung"), parent)
{
    buildControls();
    showDetails();
}

void BankPanel::buildControls()
{
    using twips::button, twips::label, twips::lineEdit;
    Label_Kunde = label(this, "Label_Kunde", "Kundennumme&r:", {240, 360, 1320, 195});
    Text_Kunde = lineEdit(this, "Text_Kunde", "Kundennummer", {1620, 300, 1455, 285},
                          {.maxLength = NumberLength});
    Label_KundeName = label(this, "Label_KundeName", "", {240, 690, 4560, 195});
    Label_Kontoinhaber =
        label(this, "Label_Kontoinhaber", "Kont&oinhaber:", {240, 1065, 1320, 195});
    Text_Kontoinhaber = lineEdit(this, "Text_Kontoinhaber", "Kontoinhaber", {1620, 1005, 3180, 285},
                                 {.maxLength = bank::MaxNameLength});
    Label_IBAN = label(this, "Label_IBAN", "IBAN:", {240, 1440, 1320, 195});
    Text_IBAN = lineEdit(this, "Text_IBAN", "IBAN", {1620, 1380, 3180, 285},
                         {.maxLength = AccountBoxes::IbanLength});
    Label_BIC = label(this, "Label_BIC", "BI&C:", {240, 1815, 1320, 195});
    Text_BIC = lineEdit(this, "Text_BIC", "BIC, freiwillig", {1620, 1755, 1455, 285},
                        {.maxLength = AccountBoxes::BicLength});
    Cmd_Bank = button(this, "Cmd_Bank", "Bank&verbindung speichern", {2520, 2190, 2280, 405});

    Label_Kunde->setBuddy(Text_Kunde);
    Label_Kontoinhaber->setBuddy(Text_Kontoinhaber);
    Label_IBAN->setBuddy(Text_IBAN);
    Label_BIC->setBuddy(Text_BIC);
    // Its text alone would be read without saying what it is.
    Label_KundeName->setAccessibleName(QStringLiteral("Kunde der Bankverbindung"));
    m_boxes = new AccountBoxes(Text_Kontoinhaber, Text_IBAN, Text_BIC, this);
    Text_Kunde->installEventFilter(this);

    setTabOrder(Text_Kunde, Text_Kontoinhaber);
    setTabOrder(Text_Kontoinhaber, Text_IBAN);
    setTabOrder(Text_IBAN, Text_BIC);
    setTabOrder(Text_BIC, Cmd_Bank);

    connect(Text_Kunde, &QLineEdit::textEdited, this, &BankPanel::Text_Kunde_Change);
    connect(Cmd_Bank, &QPushButton::clicked, this, &BankPanel::Cmd_Bank_Click);
}

QWidget* BankPanel::firstControl() const
{
    return Text_Kunde;
}

QWidget* BankPanel::lastControl() const
{
    return Cmd_Bank;
}

void BankPanel::setAccounts(QHash<qint32, bank::Bankverbindung> konten)
{
    m_konten = std::move(konten);
}

void BankPanel::showCustomer(qint32 id, const QString& number, const QString& name)
{
    const bool same = id != 0 && id == m_id;
    m_id = id;
    m_number = number;
    m_name = name;
    Text_Kunde->setText(number);
    if (same)
        Label_KundeName->setText(name);
    else
        showDetails();
}

void BankPanel::showDetails()
{
    const bank::Bankverbindung k = m_konten.value(m_id);
    Label_KundeName->setText(m_id != 0 ? m_name : banktext::noCustomer());
    m_boxes->show(k.Kontoinhaber, k.IBAN, k.BIC);
    m_boxes->setEnabled(m_id != 0);
    Cmd_Bank->setEnabled(m_id != 0);
}

void BankPanel::Text_Kunde_Change()
{
    if (m_id == 0)
        return;
    m_id = 0;
    showDetails();
}

bool BankPanel::Text_Kunde_Enter()
{
    const QString typed = Text_Kunde->text().trimmed().toUpper();
    if (m_id != 0 || typed.isEmpty())
        return true;
    const QVector<Kundensatz>& records = store::repository().records();
    const Kundensatz* found = nullptr;
    int count = 0;
    for (const Kundensatz& k : records) {
        if (k.KundenNummer.trimmed().toUpper() == typed) {
            found = &k;
            ++count;
        }
    }
    const QString why = count == 0  ? banktext::unknownNumber(Text_Kunde->text())
                        : count > 1 ? banktext::ambiguousNumber(Text_Kunde->text(), count)
                                    : QString();
    if (!why.isEmpty()) {
        messages::show(why, messages::Icon::Warning);
        Text_Kunde->setFocus(Qt::OtherFocusReason);
        Text_Kunde->selectAll();
        return false;
    }
    const payout::RecipientName name{found->KundenNummer, found->Anrede, found->Vorname,
                                     found->Nachname};
    showCustomer(found->ID, found->KundenNummer, name.display());
    return true;
}

bool BankPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text_Kunde && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool leaves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (enter || leaves) {
            if (!Text_Kunde_Enter() || enter)
                return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void BankPanel::Cmd_Bank_Click()
{
    if (m_id == 0)
        return;
    const std::optional<bank::Bankverbindung> typed = m_boxes->typed(m_id);
    if (!typed)
        return;
    const QString whom = banktext::who(m_number, m_name);
    const bank::Bankverbindung before = m_konten.value(m_id);
    if (typed->isEmpty()) {
        if (before.isEmpty()) {
            messages::show(banktext::nothingStored(whom), messages::Icon::Information);
            return;
        }
        if (messages::show(banktext::removeQuestion(whom, before.IBAN), messages::Icon::Question,
                           messages::Buttons::YesNo) != messages::Answer::Yes)
            return;
    }
    if (const store::Result written = bank::bankOf(store::repository())->write(*typed); !written) {
        payoutmessage::tell(written);
        return;
    }
    if (typed->isEmpty())
        m_konten.remove(m_id);
    else
        m_konten.insert(m_id, *typed);
    showDetails();
    messages::show(typed->isEmpty() ? banktext::removed(whom) : banktext::stored(whom, typed->IBAN),
                   messages::Icon::Information);
}
