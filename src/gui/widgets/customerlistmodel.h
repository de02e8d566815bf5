#pragma once

#include "core/store/kundensatz.h"
#include "core/store/repository.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QVector>

// A list of the customers of a repository, row i being record i when it was
// last filled. It keeps the ID of every row, so that a row still names its
// customer after the records changed elsewhere, and makes a row's text only
// when it is asked for (for the rows that are painted). Until the next
// refill every row shows what it showed when the list was filled: the text
// of a customer changed or deleted since is kept when the repository tells
// of the change.
class CustomerListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CustomerListModel(const store::CustomerRepository& customers,
                               QObject* parent = nullptr);

    // Brings the rows in line with the records: the first fill takes every
    // record; a later one adds and removes the rows of the customers added
    // and deleted since and shows the changed ones anew. A copy read anew as
    // a whole is filled like the first time.
    void refill();
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString rowText(int row) const;
    // The ID the row had when the list was filled; 0 for no such row.
    qint32 idAt(int row) const;
    // The row that shows the customer with this ID, -1 for none.
    int rowOf(qint32 id) const;
    // The first row whose text contains the search text, upper case on both
    // sides; -1 when none (or the search text is empty).
    int findRow(const QString& searchText) const;

private:
    // How a record changed.
    enum class Change
    {
        Replacing,
        Removing,
        Added
    };
    // A change of one record that the repository told of since the fill.
    struct Event
    {
        Change change;
        qint32 id;
    };

    // Drops every row and what the list kept of changed customers.
    void forgetRows();
    void fillAnew();
    // Adds and removes the rows of the records added and removed since the
    // fill; false when the rows are not in line with the records then.
    bool followEvents();
    void told(Change change, int index);
    // The copy is about to be replaced as a whole.
    void toldWhole();
    // The records the rows are shown from.
    const QVector<Kundensatz>& shownRecords() const;

    QVector<qint32> m_ids;
    QVector<Event> m_events;
    // The texts the rows of customers changed or deleted since the fill show.
    QHash<qint32, QString> m_kept;
    const store::CustomerRepository& m_customers;
    // The whole copy as it was when the repository replaced it.
    QVector<Kundensatz> m_keptRecords;
    bool m_keepsRecords = false;
    quint64 m_generation = 0;
};
