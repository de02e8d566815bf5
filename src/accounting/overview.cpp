#include "accounting/overview.h"

#include "accounting/structure.h"
#include "common/numbertext.h"
#include "store/customerlist.h"

namespace accounting {
namespace {

const QString Crlf = QStringLiteral("\r\n");
const QString Margin(20, QLatin1Char(' '));

} // namespace

Overview computeOverview(const QVector<Kundensatz>& records, const RecruitIndex& index,
                         const Rates& rates)
{
    Overview o;
    for (int i = 0; i < records.size(); ++i) {
        if (!records[i].Active)
            continue; // shows "0"
        QString text = totalRefundText(records, index, i, rates);
        if (text.isEmpty() || text == QLatin1String("0"))
            continue;
        // The sum is that of the texts as they are shown.
        o.sum += numbertext::toDouble(text).value_or(0.0);
        o.entries.append(OverviewEntry{i, std::move(text)});
    }
    return o;
}

QString overviewReport(const QVector<Kundensatz>& records, const Overview& overview)
{
    QString text;
    text.reserve(200 + overview.entries.size() * 90);
    text += Crlf + Margin +
            QStringLiteral("Kd.-Nr.   Vorname      Nachname         Rückvergütung") + Crlf + Crlf +
            Crlf;
    for (const OverviewEntry& e : overview.entries) {
        text += Margin;
        text += customerRow(records[e.record]);
        text += QLatin1Char(' ');
        text += e.refundText;
        text += Crlf;
    }
    text += Crlf + Crlf + Margin + QStringLiteral("Gesamtkosten : ") +
            numbertext::fromDouble(overview.sum) + QStringLiteral(" €");
    return text;
}

QString csvField(const QString& text)
{
    static const QString special = QStringLiteral(";\"\r\n");
    bool quote = false;
    for (QChar c : text) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString overviewCsv(const QVector<Kundensatz>& records, const Overview& overview)
{
    QString text;
    text.reserve(100 + overview.entries.size() * 50);
    for (const OverviewEntry& e : overview.entries) {
        const Kundensatz& k = records[e.record];
        text += csvField(k.KundenNummer) + QLatin1Char(';') + csvField(k.Vorname) +
                QLatin1Char(';') + csvField(k.Nachname) + QLatin1Char(';') + e.refundText + Crlf;
    }
    text += QStringLiteral("Gesamtkosten;;;") + numbertext::fromDouble(overview.sum) + Crlf;
    return text;
}

} // namespace accounting
