#pragma once

#include "core/accounting/recruitindex.h"
#include "core/accounting/structure.h"
#include "core/store/backend.h"
#include "core/store/kundensatz.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace accounting {

// The part of Kunden that a report needs, read straight from the engine
// without loading the whole table: ID and Von of every record in ascending
// ID (the recordset's order, so record indices agree with it), and for the
// overview also the active flag, the price and the three texts of the list
// row, the texts kept as UTF-8 and decoded only for the rows printed. The
// IDs and Vons are checked as the recordset's load checks them, with the
// same messages.
class ReportTable
{
public:
    enum class Columns
    {
        Links,   // ID and Von: the structure of one customer
        Overview // besides, what the overview's totals and rows need
    };

    // Reads the table through the open connection; false with the engine's
    // error (in German) in error.
    store::Result load(const QSqlDatabase& db, Columns columns);

    // Where the file has an index whose first column is Von, and ID is the
    // table's rowid, reads through that index only the customer with this ID
    // and his downline four lines deep, with what load(Columns::Links) would
    // read of them: a small table of just these records in ascending ID, its
    // record indices and recruits those of this table, from which the
    // structure is the one the whole table gives. A customer with no such ID
    // leaves the table empty. False, with the table empty, where the file
    // lacks the index, holds a value that load would refuse or read other
    // than the index orders it (an ID or Von out of range, a Von that is a
    // text), or the engine fails: load then reads the whole table, with its
    // messages.
    bool loadDownline(const QSqlDatabase& db, qint32 id);

    int size() const { return int(m_ids.size()); }
    // The record of an ID, -1 if none.
    int indexOfId(qint32 id) const;
    const RecruitIndex& recruits() const { return m_index; }

    // Overview only: the refund bases of every record, and the customer
    // number, names and active flag of one record (the other fields stay
    // empty).
    const RefundBases& bases() const { return *m_bases; }
    Kundensatz rowOf(int record) const;

    // Reads these records whole, as far as the reports use them and as the
    // recordset converts their fields, keyed by record index; false with the
    // engine's error.
    store::Result fetch(const QSqlDatabase& db, const std::vector<int>& records,
                        QHash<int, Kundensatz>& out) const;

private:
    std::vector<qint32> m_ids;
    std::vector<qint32> m_vons;
    RecruitIndex m_index;
    std::optional<RefundBases> m_bases;
    // The customer number, first and last name of record i, one after the
    // other in m_texts; each ends at its entry 3i, 3i + 1, 3i + 2 of m_textEnds.
    QByteArray m_texts;
    std::vector<qsizetype> m_textEnds;
    std::vector<bool> m_active;
};

// The IDs of the customers whose customer number, as the reports show it,
// is number, in ascending order; false with the engine's error.
store::Result idsWithNumber(const QSqlDatabase& db, const QString& number,
                            std::vector<qint64>& ids);

} // namespace accounting
