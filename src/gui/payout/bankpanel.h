#pragma once

#include "core/bank/bankstore.h"

#include <QGroupBox>
#include <QHash>

class AccountBoxes;
class QLabel;
class QLineEdit;
class QPushButton;

// The bank details of one customer in the payout window: the recipient
// selected in a run's list, or any customer whose number is typed. Holder,
// IBAN and BIC are edited and stored; emptying all three and storing
// removes them, after asking. Messages show an IBAN masked, the IBAN box
// shows it whole.
class BankPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit BankPanel(QWidget* parent);

    // The details as the store holds them. The boxes keep what is typed.
    void setAccounts(QHash<qint32, bank::Bankverbindung> konten);
    // Shows customer id's details with his number and name; when he is
    // shown already, the boxes keep what is typed.
    void showCustomer(qint32 id, const QString& number, const QString& name);

    // The first and the last control of its tab order.
    QWidget* firstControl() const;
    QWidget* lastControl() const;

    // The customer of the number typed (Enter, or leaving the box with the
    // keyboard); false when there is none, or more than one, which is said.
    bool Text_Kunde_Enter();
    void Cmd_Bank_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Shows nobody until a number is taken: a change of the number leaves
    // the details of the customer it named.
    void Text_Kunde_Change();
    void showDetails();

    QLabel* Label_Kunde = nullptr;
    QLineEdit* Text_Kunde = nullptr;
    QLabel* Label_KundeName = nullptr;
    QLabel* Label_Kontoinhaber = nullptr;
    QLineEdit* Text_Kontoinhaber = nullptr;
    QLabel* Label_IBAN = nullptr;
    QLineEdit* Text_IBAN = nullptr;
    QLabel* Label_BIC = nullptr;
    QLineEdit* Text_BIC = nullptr;
    QPushButton* Cmd_Bank = nullptr;
    AccountBoxes* m_boxes = nullptr;

    QHash<qint32, bank::Bankverbindung> m_konten;
    qint32 m_id = 0; // the customer shown, 0 for none
    QString m_number;
    QString m_name;
};
