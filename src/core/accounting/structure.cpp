#include "core/accounting/structure.h"

#include "core/numbers/numbertext.h"

#include <cmath>

namespace accounting {
namespace {

const QString Crlf = QStringLiteral("\r\n");

// Walks the downline of one record depth first, four lines deep, adding
// each refund to total as it is met. Refund gives the refund of a record on a
// line; visit gets the record, its line, its parent's handle and its refund
// and returns the handle its own recruits are visited under.
template <class Refund, class Visit>
void walkDownline(const RecruitIndex& index, int record, int parentHandle, int lineNumber,
                  double& total, const Refund& refund, Visit& visit)
{
    for (int recruit : index.recruitsOf(record)) {
        const double r = refund(recruit, lineNumber);
        total += r;
        const int handle = visit(recruit, lineNumber, parentHandle, r);
        if (lineNumber < 4)
            walkDownline(index, recruit, handle, lineNumber + 1, total, refund, visit);
    }
}

} // namespace

double roundedPrice(double preis)
{
    return std::nearbyint(preis);
}

double lineRefund(double rounded, int lineNumber, const Rates& rates)
{
    return rounded * rates.of(lineNumber) / 100.0;
}

double refundOf(const Kundensatz& k, int lineNumber, const Rates& rates)
{
    if (!k.Active)
        return 0.0;
    return lineRefund(roundedPrice(k.Preis), lineNumber, rates);
}

QString entryText(const Kundensatz& k, int lineNumber, double refund)
{
    if (!k.Active)
        return QStringLiteral("(") + k.Vorname + QLatin1Char(' ') + k.Nachname + QLatin1Char(')');
    QString text = k.KundenNummer + QStringLiteral(" - ") + k.Vorname + QLatin1Char(' ') +
                   k.Nachname + QStringLiteral(" - ") + numbertext::fromDouble(k.Preis) +
                   QStringLiteral(" € - ") + numbertext::fromDouble(refund);
    if (lineNumber != 3)
        text += QStringLiteral(" €");
    return text;
}

QString Structure::totalText() const
{
    return active ? numbertext::fromDouble(total) : QStringLiteral("0");
}

Structure buildStructure(const QVector<Kundensatz>& records, const RecruitIndex& index,
                         int selected, const Rates& rates)
{
    return buildStructure([&records](int record) -> const Kundensatz& { return records[record]; },
                          int(records.size()), index, selected, rates);
}

Structure buildStructure(const RecordAt& recordAt, int count, const RecruitIndex& index,
                         int selected, const Rates& rates)
{
    Structure s;
    if (selected < 0 || selected >= count)
        return s;
    const Kundensatz& top = recordAt(selected);
    s.found = true;
    s.active = top.Active;
    s.name = top.Vorname + QLatin1Char(' ') + top.Nachname;
    if (!s.active)
        return s;
    auto refund = [&](int record, int lineNumber) {
        return refundOf(recordAt(record), lineNumber, rates);
    };
    auto visit = [&](int record, int lineNumber, int parent, double r) {
        s.entries.append(StructureEntry{record, lineNumber, parent, r,
                                        entryText(recordAt(record), lineNumber, r)});
        return int(s.entries.size()) - 1;
    };
    walkDownline(index, selected, -1, 1, s.total, refund, visit);
    return s;
}

std::vector<int> structureRecords(const RecruitIndex& index, int selected)
{
    std::vector<int> records;
    if (selected < 0 || selected >= index.size())
        return records;
    records.push_back(selected);
    double total = 0.0;
    auto refund = [](int, int) { return 0.0; };
    auto visit = [&records](int record, int, int, double) {
        records.push_back(record);
        return 0;
    };
    walkDownline(index, selected, -1, 1, total, refund, visit);
    return records;
}

RefundBases::RefundBases(std::vector<double> rounded, std::vector<bool> active)
    : m_rounded(std::move(rounded)), m_active(std::move(active))
{
}

RefundBases::RefundBases(const QVector<Kundensatz>& records)
    : m_rounded(size_t(records.size())), m_active(size_t(records.size()))
{
    for (int i = 0; i < records.size(); ++i) {
        m_rounded[size_t(i)] = roundedPrice(records[i].Preis);
        m_active[size_t(i)] = records[i].Active;
    }
}

bool RefundBases::isActive(int record) const
{
    return record >= 0 && size_t(record) < m_active.size() && m_active[size_t(record)];
}

double RefundBases::refund(int record, int lineNumber, const Rates& rates) const
{
    return m_active[size_t(record)] ? lineRefund(m_rounded[size_t(record)], lineNumber, rates)
                                    : 0.0;
}

double totalRefund(const RefundBases& bases, const RecruitIndex& index, int selected,
                   const Rates& rates)
{
    double total = 0.0;
    if (!bases.isActive(selected))
        return total;
    auto refund = [&](int record, int lineNumber) {
        return bases.refund(record, lineNumber, rates);
    };
    auto visit = [](int, int, int, double) { return 0; };
    walkDownline(index, selected, -1, 1, total, refund, visit);
    return total;
}

QString structureReportOpening(const QDate& date)
{
    QString text;
    for (int i = 1; i <= 18; ++i)
        text += Crlf;
    text += QString(17, QLatin1Char(' ')) + QStringLiteral("Strukturübersicht vom ") +
            numbertext::fromDate(date) + Crlf + Crlf;
    return text;
}

QString structureReport(const Structure& structure, const QDate& date)
{
    QString text = structureReportOpening(date);
    if (!structure.active)
        return text;
    for (const StructureEntry& e : structure.entries)
        text += QString(17 + 13 * (e.line - 1), QLatin1Char(' ')) + e.text + Crlf;
    text += Crlf + Crlf + QString(17, QLatin1Char(' ')) + QStringLiteral("Gesamtrückvergütung:  ") +
            numbertext::fromDouble(structure.total) + QStringLiteral(" €");
    return text;
}

} // namespace accounting
