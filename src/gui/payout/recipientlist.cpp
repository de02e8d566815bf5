#include "gui/payout/recipientlist.h"

#include "core/payout/plan.h"

void RecipientListModel::setRecipients(QVector<payout::Recipient> recipients)
{
    beginResetModel();
    m_recipients = std::move(recipients);
    m_paid = 0;
    for (const payout::Recipient& r : m_recipients)
        m_paid += r.paid;
    endResetModel();
}

qint32 RecipientListModel::idAt(int row) const
{
    return row >= 1 && row <= m_recipients.size() ? m_recipients[row - 1].id : 0;
}

QString RecipientListModel::numberAt(int row) const
{
    return row >= 1 && row <= m_recipients.size() ? m_recipients[row - 1].name.KundenNummer
                                                  : QString();
}

const payout::Recipient* RecipientListModel::recipientAt(int row) const
{
    return row >= 1 && row <= m_recipients.size() ? &m_recipients[row - 1] : nullptr;
}

int RecipientListModel::rowCount(const QModelIndex& parent) const
{
    // Without recipients there is no "all" either.
    return parent.isValid() || m_recipients.isEmpty() ? 0 : int(m_recipients.size()) + 1;
}

int RecipientListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Paid ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const int row = index.row();
    if (row == 0) {
        switch (index.column()) {
        case Name:
            return QStringLiteral("Alle %1 Empfänger").arg(m_recipients.size());
        case Paid:
            return payout::euroText(m_paid);
        default:
            return QString();
        }
    }
    const payout::Recipient& r = m_recipients[row - 1];
    switch (index.column()) {
    case Number:
        return r.name.KundenNummer.isEmpty() ? QStringLiteral("(ID %1)").arg(r.id)
                                             : r.name.KundenNummer;
    case Name:
        return r.name.display();
    case Paid:
        return payout::euroText(r.paid);
    default:
        return {};
    }
}

QVariant RecipientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return section == Paid ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Number:
        return QStringLiteral("Kd-Nr.");
    case Name:
        return QStringLiteral("Name");
    case Paid:
        return QStringLiteral("Auszahlung €");
    default:
        return {};
    }
}
