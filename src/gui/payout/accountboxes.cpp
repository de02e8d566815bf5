#include "gui/payout/accountboxes.h"

#include "core/bank/iban.h"
#include "core/messages/messages.h"

#include <QKeyEvent>
#include <QLineEdit>

AccountBoxes::AccountBoxes(QLineEdit* holder, QLineEdit* iban, QLineEdit* bic, QObject* parent)
    : QObject(parent), m_holder(holder), m_iban(iban), m_bic(bic)
{
    m_iban->installEventFilter(this);
    m_bic->installEventFilter(this);
}

void AccountBoxes::show(const QString& holder, const QString& iban, const QString& bic)
{
    m_holder->setText(holder);
    m_iban->setText(bank::groupedIban(iban));
    m_bic->setText(bank::normalizedBic(bic));
}

void AccountBoxes::setEnabled(bool enabled)
{
    for (QLineEdit* box : {m_holder, m_iban, m_bic})
        box->setEnabled(enabled);
}

std::optional<bank::Bankverbindung> AccountBoxes::typed(qint32 kunde)
{
    const QString holder = m_holder->text();
    const QString iban = m_iban->text();
    const QString bic = m_bic->text();
    if (const QString why = bank::detailsRefusal(holder, iban, bic); !why.isEmpty()) {
        // The reason is the first check that failed; its box gets the focus.
        QLineEdit* box = m_holder;
        if (why == bank::ibanRefusal(iban))
            box = m_iban;
        else if (!bank::normalizedBic(bic).isEmpty() && why == bank::bicRefusal(bic))
            box = m_bic;
        refuse(why, box);
        return std::nullopt;
    }
    return bank::detailsOf(kunde, holder, iban, bic);
}

bank::Bankverbindung AccountBoxes::shown() const
{
    return bank::detailsOf(0, m_holder->text(), m_iban->text(), m_bic->text());
}

void AccountBoxes::refuse(const QString& why, QLineEdit* box)
{
    messages::show(why, messages::Icon::Warning);
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

bool AccountBoxes::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_iban || watched == m_bic) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool leaves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (enter || leaves) {
            auto* box = static_cast<QLineEdit*>(watched);
            const bool isIban = box == m_iban;
            const QString text =
                isIban ? bank::normalizedIban(box->text()) : bank::normalizedBic(box->text());
            const QString why = text.isEmpty() ? QString()
                                : isIban       ? bank::ibanRefusal(text)
                                               : bank::bicRefusal(text);
            if (!why.isEmpty()) {
                refuse(why, box);
                return true;
            }
            box->setText(isIban ? bank::groupedIban(text) : text);
            if (enter)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
