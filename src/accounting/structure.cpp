#include "accounting/structure.h"

#include "common/numbertext.h"

#include <cmath>

namespace accounting {
namespace {

const QString Crlf = QStringLiteral("\r\n");

// Walks the downline of one record depth first, four lines deep. Visit gets
// the record, its line and its refund and returns the handle its own
// recruits are visited under.
template <class Visit>
void walkDownline(const QVector<Kundensatz>& records, const RecruitIndex& index, int record,
                  int parentHandle, int lineNumber, const Rates& rates, double& total, Visit& visit)
{
    for (int recruit : index.recruitsOf(record)) {
        const Kundensatz& k = records[recruit];
        const double refund = refundOf(k, lineNumber, rates);
        total += refund;
        const int handle = visit(recruit, lineNumber, parentHandle, refund);
        if (lineNumber < 4)
            walkDownline(records, index, recruit, handle, lineNumber + 1, rates, total, visit);
    }
}

bool isActiveRecord(const QVector<Kundensatz>& records, int selected)
{
    return selected >= 0 && selected < records.size() && records[selected].Active;
}

} // namespace

double roundedPrice(double preis)
{
    return std::nearbyint(preis);
}

double refundOf(const Kundensatz& k, int lineNumber, const Rates& rates)
{
    if (!k.Active)
        return 0.0;
    return roundedPrice(k.Preis) * rates.of(lineNumber) / 100.0;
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
    Structure s;
    if (selected < 0 || selected >= records.size())
        return s;
    const Kundensatz& top = records[selected];
    s.found = true;
    s.active = top.Active;
    s.name = top.Vorname + QLatin1Char(' ') + top.Nachname;
    if (!s.active)
        return s;
    auto visit = [&](int record, int lineNumber, int parent, double refund) {
        s.entries.append(StructureEntry{record, lineNumber, parent, refund,
                                        entryText(records[record], lineNumber, refund)});
        return int(s.entries.size()) - 1;
    };
    walkDownline(records, index, selected, -1, 1, rates, s.total, visit);
    return s;
}

double totalRefund(const QVector<Kundensatz>& records, const RecruitIndex& index, int selected,
                   const Rates& rates)
{
    double total = 0.0;
    if (!isActiveRecord(records, selected))
        return total;
    auto visit = [](int, int, int, double) { return 0; };
    walkDownline(records, index, selected, -1, 1, rates, total, visit);
    return total;
}

QString totalRefundText(const QVector<Kundensatz>& records, const RecruitIndex& index, int selected,
                        const Rates& rates)
{
    if (!isActiveRecord(records, selected))
        return QStringLiteral("0");
    return numbertext::fromDouble(totalRefund(records, index, selected, rates));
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
