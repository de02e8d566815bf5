#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVector>

// A list of all customers of the shared recordset, row i being record i. It
// is filled once by refill() and keeps the ID of every row, so that a row
// still names its customer after the recordset changed elsewhere.
class CustomerListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CustomerListModel(QObject* parent = nullptr);

    // Reads every record anew.
    void refill();
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString rowText(int row) const;
    // The ID the row had when the list was filled; 0 for no such row.
    qint32 idAt(int row) const;
    // The first row whose text contains the search text, upper case on both
    // sides; -1 when none (or the search text is empty).
    int findRow(const QString& searchText) const;

private:
    QStringList m_rows;
    QVector<qint32> m_ids;
    mutable QStringList m_upper; // built on the first search after a fill
};
