#pragma once

#include "core/accounting/recruitindex.h"
#include "core/rates/rates.h"
#include "core/store/kundensatz.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

namespace accounting {

// The price as a whole number, a half going to the even neighbour, on 64
// bits so that no price overflows.
double roundedPrice(double preis);
// A rounded price times the rate of line 1 to 4 divided by 100, unrounded.
double lineRefund(double rounded, int lineNumber, const Rates& rates);
// What a customer on line 1 to 4 adds to his recruiters' refund: his rounded
// price times the line's rate divided by 100, unrounded; 0 when inactive.
double refundOf(const Kundensatz& k, int lineNumber, const Rates& rates);
// The text of his entry in the tree and in the structure report.
QString entryText(const Kundensatz& k, int lineNumber, double refund);

struct StructureEntry
{
    int record = -1; // index in the records
    int line = 0;    // 1 to 4
    int parent = -1; // index of the parent entry, -1 for the top node
    double refund = 0.0;
    QString text;
};

// One customer's downline four lines deep, in visiting order: each customer
// is followed by his own downline before his next sibling, siblings in table
// order.
struct Structure
{
    bool found = false;  // a customer was selected
    bool active = false; // and he is active; only then is his downline collected
    QString name;        // Vorname, blank, Nachname: the text of the top node
    QVector<StructureEntry> entries;
    double total = 0.0; // the plain sum of the refunds in visiting order
    // The total as Label_Preis shows it: "0" unless the customer is active.
    QString totalText() const;
};

// The structure of record selected (-1 for none); index is the RecruitIndex
// of these records.
Structure buildStructure(const QVector<Kundensatz>& records, const RecruitIndex& index,
                         int selected, const Rates& rates);
// A record by its index, for callers that hold only some records whole.
using RecordAt = std::function<const Kundensatz&(int record)>;
// The same for a table of count records, of which recordAt gives the
// selected one and those of his downline.
Structure buildStructure(const RecordAt& recordAt, int count, const RecruitIndex& index,
                         int selected, const Rates& rates);
// The records that buildStructure visits, in visiting order, the selected
// one first; a record on a recruiting circle comes more than once.
std::vector<int> structureRecords(const RecruitIndex& index, int selected);
// What the totals of many customers need of every record, gathered once:
// the rounded price and the active flag, side by side.
class RefundBases
{
public:
    explicit RefundBases(const QVector<Kundensatz>& records);
    // From the rounded prices and the active flags, side by side.
    RefundBases(std::vector<double> rounded, std::vector<bool> active);
    bool isActive(int record) const;
    double rounded(int record) const { return m_rounded[size_t(record)]; }
    // What the record adds on line 1 to 4, as refundOf gives it.
    double refund(int record, int lineNumber, const Rates& rates) const;

private:
    std::vector<double> m_rounded;
    std::vector<bool> m_active;
};

// The total of buildStructure, to the last bit, without entries and texts;
// 0 when the customer is not active.
double totalRefund(const RefundBases& bases, const RecruitIndex& index, int selected,
                   const Rates& rates);
// The structure report, lines separated by CR LF, without a line break after
// the last: 18 empty lines, the heading with the date, an empty line, one
// indented line per entry and the closing line with the total. A customer who
// is not active (or none) gets the empty lines and the heading only.
QString structureReport(const Structure& structure, const QDate& date);
// The part written before anything is known about the table.
QString structureReportOpening(const QDate& date);

} // namespace accounting
