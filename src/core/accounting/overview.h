#pragma once

#include "core/accounting/recruitindex.h"
#include "core/accounting/structure.h"
#include "core/rates/rates.h"
#include "core/store/kundensatz.h"

#include <QString>
#include <QVector>

namespace accounting {

// The refund overview: every customer whose total text is neither empty nor
// "0", in table order, and the sum of those texts read back as numbers.
struct OverviewEntry
{
    int record = -1;
    QString refundText;
};

struct Overview
{
    QVector<OverviewEntry> entries;
    double sum = 0.0;
};

// index is the RecruitIndex of these records.
Overview computeOverview(const QVector<Kundensatz>& records, const RecruitIndex& index,
                         const Rates& rates);
// The same from the refund bases of every record.
Overview computeOverview(const RefundBases& bases, const RecruitIndex& index, const Rates& rates);

// The report for the print preview (lines separated by CR LF, no line break
// after the last): an empty line, the heading, two empty lines, one line per
// entry with the customer's list row and refund, two empty lines and the line
// with the sum.
QString overviewReport(const QVector<Kundensatz>& records, const Overview& overview);
// The same where recordAt gives the customer number, names and active flag
// of each entry's record.
QString overviewReport(const RecordAt& recordAt, const Overview& overview);
// The same as overviewReport(records, computeOverview(records, index, rates)),
// written straight from the totals without keeping the entries.
QString overviewReport(const QVector<Kundensatz>& records, const RecruitIndex& index,
                       const Rates& rates);

// The same as CSV for a spreadsheet (see core/csv/csv.h): customer number,
// first name, last name and refund, German decimal commas, no heading, a
// last line "Gesamtkosten;;;" with the sum.
QString overviewCsv(const QVector<Kundensatz>& records, const Overview& overview);
QString overviewCsv(const RecordAt& recordAt, const Overview& overview);

} // namespace accounting
