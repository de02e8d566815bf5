#pragma once

#include "core/store/kundensatz.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <array>
#include <utility>

namespace store {

// The values of one row that its record cannot give back as the file holds
// them (a Preis '12,5' that the record holds as 12, an Am that is no date):
// for each column of the set, the stored value itself, a null QVariant
// for NULL. Compares and shows them as they are; a column written since is
// dropped.
struct StoredValues
{
    kunden::Columns columns;
    // Texts whose bytes are no valid UTF-8, held as QByteArray: they compare
    // as texts, not as blobs.
    kunden::Columns textBytes;
    std::array<QVariant, kunden::FieldCount> values;

    bool has(int column) const { return kunden::contains(columns, column); }
    bool isTextBytes(int column) const { return kunden::contains(textBytes, column); }
    void set(int column, const QVariant& value, bool asTextBytes = false)
    {
        columns |= kunden::flagOf(column);
        if (asTextBytes)
            textBytes |= kunden::flagOf(column);
        values[size_t(column)] = value;
    }
    void drop(int column)
    {
        columns &= ~kunden::flagOf(column);
        textBytes &= ~kunden::flagOf(column);
        values[size_t(column)] = QVariant();
    }
};

// Stored values by customer ID, only for the rows that hold any.
using StoredTable = QHash<qint32, StoredValues>;

// The values found while reading that do not fit their column: a Preis that
// is no number, an Active other than 0 or 1, a Von that is no whole number,
// an Am that is no date, a text beyond its column's length.
struct Misfits
{
    static constexpr int Listed = 5;

    qint64 values = 0;
    qint64 rows = 0;
    // The first rows that hold any, with the columns that hold them.
    QVector<std::pair<qint32, kunden::Columns>> first;

    bool isEmpty() const { return values == 0; }
    void add(qint32 id, kunden::Columns columns);
};

// The message that lists the misfits of the file once at start-up; empty
// when there are none.
QString misfitReport(const QString& file, const Misfits& misfits);

} // namespace store
