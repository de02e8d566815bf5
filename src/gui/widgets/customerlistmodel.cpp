#include "gui/widgets/customerlistmodel.h"

#include "core/store/customerrow.h"
#include "core/store/kundensatz.h"
#include "core/store/recordset.h"

CustomerListModel::CustomerListModel(QObject* parent) : QAbstractListModel(parent) {}

void CustomerListModel::refill()
{
    beginResetModel();
    const QVector<Kundensatz>& records = store::rs().records();
    m_rows.clear();
    m_ids.clear();
    m_upper.clear();
    if (store::rs().isOpen()) {
        m_rows.reserve(records.size());
        m_ids.reserve(records.size());
        for (const Kundensatz& k : records) {
            m_rows.append(customerRow(k));
            m_ids.append(k.ID);
        }
    }
    endResetModel();
}

void CustomerListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_ids.clear();
    m_upper.clear();
    endResetModel();
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows[index.row()];
    return QVariant();
}

QString CustomerListModel::rowText(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row] : QString();
}

qint32 CustomerListModel::idAt(int row) const
{
    return row >= 0 && row < m_ids.size() ? m_ids[row] : 0;
}

int CustomerListModel::findRow(const QString& searchText) const
{
    if (searchText.isEmpty())
        return -1;
    if (m_upper.size() != m_rows.size()) {
        m_upper.clear();
        m_upper.reserve(m_rows.size());
        for (const QString& row : m_rows)
            m_upper.append(row.toUpper());
    }
    const QString needle = searchText.toUpper();
    for (int i = 0; i < m_upper.size(); ++i) {
        if (m_upper[i].contains(needle))
            return i;
    }
    return -1;
}
