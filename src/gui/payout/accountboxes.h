#pragma once

#include "core/bank/bankstore.h"

#include <QObject>

#include <optional>

class QLineEdit;

// The three boxes of an account: holder, IBAN and BIC. The IBAN and the BIC
// are checked where typed: Enter, or leaving the box with the keyboard,
// refuses a wrong one with the reason and keeps the focus there, and shows a
// good one normalised, the IBAN in groups of four. An empty box passes
// there; whether the account may be left out is for typed() to say.
class AccountBoxes : public QObject
{
    Q_OBJECT
public:
    // How much an IBAN and a BIC take when typed, blanks between groups.
    static constexpr int IbanLength = 50;
    static constexpr int BicLength = 20;

    AccountBoxes(QLineEdit* holder, QLineEdit* iban, QLineEdit* bic, QObject* parent);

    void show(const QString& holder, const QString& iban, const QString& bic);
    void setEnabled(bool enabled);
    // The account as typed, normalised, for customer kunde; nullopt when it
    // is refused: the reason has been shown and the box at fault has the
    // focus. All three boxes empty give an empty account.
    std::optional<bank::Bankverbindung> typed(qint32 kunde = 0);
    // The account as the boxes hold it, normalised, unchecked.
    bank::Bankverbindung shown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the refusal, gives the box the focus, its text selected.
    void refuse(const QString& why, QLineEdit* box);

    QLineEdit* m_holder;
    QLineEdit* m_iban;
    QLineEdit* m_bic;
};
