#include "gui/widgets/customerlistmodel.h"

#include "core/store/customerrow.h"

#include <algorithm>

namespace {

// More changes than this since the fill, and the list is filled anew.
constexpr qsizetype MaxEvents = 64;
// The rows searched in one batch.
constexpr qsizetype SearchBatch = 4096;
// How many records ahead the search asks for their texts.
constexpr qsizetype PrefetchAhead = 16;

// The record with this ID among records in ascending ID, looked for at
// hint first; nullptr if none.
const Kundensatz* recordOf(const QVector<Kundensatz>& records, qint32 id, qsizetype hint)
{
    if (hint >= 0 && hint < records.size() && records[hint].ID == id)
        return &records[hint];
    const auto it = std::lower_bound(records.cbegin(), records.cend(), id,
                                     [](const Kundensatz& k, qint32 v) { return k.ID < v; });
    return it != records.cend() && it->ID == id ? &*it : nullptr;
}

} // namespace

CustomerListModel::CustomerListModel(const store::CustomerRepository& customers, QObject* parent)
    : QAbstractListModel(parent), m_customers(customers)
{
    using store::CustomerRepository;
    connect(&customers, &CustomerRepository::aboutToReplace, this,
            [this](int index) { told(Change::Replacing, index); });
    connect(&customers, &CustomerRepository::aboutToRemove, this,
            [this](int index) { told(Change::Removing, index); });
    connect(&customers, &CustomerRepository::added, this,
            [this](int index) { told(Change::Added, index); });
    connect(&customers, &CustomerRepository::aboutToReset, this, &CustomerListModel::toldWhole);
}

void CustomerListModel::toldWhole()
{
    if (m_ids.isEmpty() || m_keepsRecords)
        return;
    // Shared, not copied: the repository lets go of it.
    m_keptRecords = m_customers.records();
    m_keepsRecords = true;
    m_events.clear();
}

void CustomerListModel::told(Change change, int index)
{
    if (m_ids.isEmpty() || m_keepsRecords)
        return;
    const Kundensatz& k = m_customers.records().at(index);
    if (change != Change::Added && !m_kept.contains(k.ID) && rowOf(k.ID) >= 0)
        m_kept.insert(k.ID, customerRow(k));
    m_events.append({change, k.ID});
}

int CustomerListModel::rowOf(qint32 id) const
{
    const auto it = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
    return it != m_ids.cend() && *it == id ? int(it - m_ids.cbegin()) : -1;
}

const QVector<Kundensatz>& CustomerListModel::shownRecords() const
{
    return m_keepsRecords ? m_keptRecords : m_customers.records();
}

void CustomerListModel::forgetRows()
{
    m_ids.clear();
    m_events.clear();
    m_kept.clear();
    m_keptRecords.clear();
    m_keepsRecords = false;
}

void CustomerListModel::fillAnew()
{
    beginResetModel();
    forgetRows();
    const store::CustomerRepository& r = m_customers;
    if (r.isOpen()) {
        const QVector<Kundensatz>& records = r.records();
        m_ids.resize(records.size());
        std::transform(records.cbegin(), records.cend(), m_ids.begin(),
                       [](const Kundensatz& k) { return k.ID; });
    }
    m_generation = r.generation();
    endResetModel();
}

bool CustomerListModel::followEvents()
{
    for (const Event& e : std::as_const(m_events)) {
        const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), e.id);
        const int row = int(at - m_ids.cbegin());
        const bool listed = at != m_ids.cend() && *at == e.id;
        if (e.change == Change::Added && !listed) {
            beginInsertRows(QModelIndex(), row, row);
            m_ids.insert(row, e.id);
            endInsertRows();
        } else if (e.change == Change::Removing && listed) {
            beginRemoveRows(QModelIndex(), row, row);
            m_ids.remove(row);
            endRemoveRows();
        }
    }
    m_events.clear();
    const QVector<Kundensatz>& records = m_customers.records();
    return m_ids.size() == records.size() &&
           (m_ids.isEmpty() || (m_ids.constFirst() == records.constFirst().ID &&
                                m_ids.constLast() == records.constLast().ID));
}

void CustomerListModel::refill()
{
    const store::CustomerRepository& r = m_customers;
    if (m_ids.isEmpty() || m_keepsRecords || !r.isOpen() || r.records().isEmpty() ||
        m_events.size() > MaxEvents) {
        fillAnew();
        return;
    }
    if (r.generation() == m_generation)
        return;
    if (!followEvents()) {
        fillAnew();
        return;
    }
    // The rows of the customers changed since show them anew.
    const QList<qint32> changed = m_kept.keys();
    m_kept.clear();
    m_generation = r.generation();
    for (qint32 id : changed) {
        const int row = rowOf(id);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

void CustomerListModel::clear()
{
    beginResetModel();
    forgetRows();
    endResetModel();
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_ids.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rowText(index.row());
    return QVariant();
}

QString CustomerListModel::rowText(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return QString();
    const qint32 id = m_ids[row];
    if (!m_kept.isEmpty()) {
        const auto kept = m_kept.constFind(id);
        if (kept != m_kept.constEnd())
            return *kept;
    }
    const Kundensatz* k = recordOf(shownRecords(), id, row);
    return k ? customerRow(*k) : QString();
}

qint32 CustomerListModel::idAt(int row) const
{
    return row >= 0 && row < m_ids.size() ? m_ids[row] : 0;
}

int CustomerListModel::findRow(const QString& searchText) const
{
    if (searchText.isEmpty())
        return -1;
    CustomerRowSearch search(searchText);
    const QVector<Kundensatz>& records = shownRecords();
    // The records in step with the rows, both in ascending ID.
    qsizetype j = 0;
    const qsizetype n = records.size();
    const qsizetype rows = m_ids.size();
    qsizetype first = 0; // the row queued first
    for (qsizetype row = 0; row < rows; ++row) {
        const qint32 id = m_ids[row];
        const auto kept = m_kept.isEmpty() ? m_kept.constEnd() : m_kept.constFind(id);
        if (kept != m_kept.constEnd()) {
            search.append(*kept);
        } else {
            while (j < n && records[j].ID < id)
                ++j;
            if (j + PrefetchAhead < n)
                CustomerRowSearch::prefetch(records[j + PrefetchAhead]);
            // A row always names a record it shows; an empty text stands
            // in should one be missing.
            if (j < n && records[j].ID == id)
                search.append(records[j]);
            else
                search.append(QString());
        }
        if (search.queued() == SearchBatch || row == rows - 1) {
            const qsizetype hit = search.firstMatch();
            if (hit >= 0)
                return int(first + hit);
            first = row + 1;
        }
    }
    return -1;
}
