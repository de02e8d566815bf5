#pragma once

#include "core/payout/statement.h"

#include <QAbstractTableModel>
#include <QVector>

// The recipients of one run for the payout window: a first row that stands
// for all of them, then one row each with his customer number, name and
// payout. However many there are, the rows are only looked at when shown.
class RecipientListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        Number,
        Name,
        Paid,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setRecipients(QVector<payout::Recipient> recipients);
    // The recipient of a row; 0 for the first row, all of them, and for none.
    qint32 idAt(int row) const;
    // The customer number of a row's recipient, empty for the first row.
    QString numberAt(int row) const;
    // The recipient of a row; nullptr for the first row and for none.
    const payout::Recipient* recipientAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<payout::Recipient> m_recipients;
    qint64 m_paid = 0;
};
