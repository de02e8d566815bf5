#include "gui/payout/payouttexts.h"

#include "core/numbers/numbertext.h"
#include "core/payout/ledger.h"
#include "core/payout/plan.h"
#include "core/payout/statement.h"

#include <QStringList>

namespace payouttext {
namespace {

// How many IDs of unvalued customers a summary names before "…".
constexpr int NamedIds = 10;

QString runName(const payout::Lauf& lauf)
{
    return QStringLiteral("Lauf Nr. %1 vom %2").arg(lauf.Nr).arg(numbertext::fromDate(lauf.Datum));
}

QString itemsLine(qsizetype count, qint64 sum)
{
    return QStringLiteral("%1 Posten (zusammen %2 €)").arg(count).arg(payout::euroText(sum));
}

QString payoutsLine(qsizetype count, qint64 sum)
{
    return (count == 1 ? QStringLiteral("1 Auszahlung")
                       : QStringLiteral("%1 Auszahlungen").arg(count)) +
           QStringLiteral(" (zusammen %1 €)").arg(payout::euroText(sum));
}

} // namespace

QString planSummary(const payout::Plan& plan)
{
    QStringList lines;
    lines << QStringLiteral("Posten: %1 neu, %2 geändert, %3 entfällt, zusammen %4 €")
                 .arg(plan.neu)
                 .arg(plan.geaendert)
                 .arg(plan.entfaellt)
                 .arg(payout::euroText(plan.postenSum));
    lines << QStringLiteral("Auszahlungen: %1 Empfänger, zusammen %2 €")
                 .arg(plan.auszahlungen.size())
                 .arg(payout::euroText(plan.paidSum));
    if (!plan.unvalued.isEmpty()) {
        QStringList ids;
        for (qsizetype i = 0; i < plan.unvalued.size() && i < NamedIds; ++i)
            ids << QString::number(plan.unvalued[i]);
        if (plan.unvalued.size() > NamedIds)
            ids << QStringLiteral("…");
        lines << QStringLiteral("Für %1 Kunden ist der Preis keine gültige Zahl; für sie wird "
                                "nichts gebucht (Interne ID %2).")
                     .arg(plan.unvalued.size())
                     .arg(ids.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

QString dryRunSummary(const payout::Plan& plan)
{
    if (plan.isEmpty())
        return QStringLiteral("Probelauf vom %1: Es gibt nichts zu buchen.")
            .arg(numbertext::fromDate(plan.lauf.Datum));
    return QStringLiteral("Probelauf: %1, nicht gebucht\n\n").arg(runName(plan.lauf)) +
           planSummary(plan);
}

QString nothingToBook()
{
    return QStringLiteral("Es gibt nichts zu buchen: Seit dem letzten Lauf hat sich kein Posten "
                          "geändert, und kein Guthaben erreicht den Mindestbetrag.");
}

QString runQuestion(const payout::Plan& plan)
{
    return QStringLiteral("Soll der %1 gebucht werden ?\n\n").arg(runName(plan.lauf)) +
           planSummary(plan);
}

QString booked(const payout::Plan& plan)
{
    return QStringLiteral("Der %1 ist gebucht.\n\n").arg(runName(plan.lauf)) + planSummary(plan);
}

QString cancelQuestion(const payout::Ledger& ledger, int nr)
{
    qsizetype items = 0;
    qint64 itemSum = 0;
    for (const payout::Posten& p : ledger.posten) {
        if (p.Lauf == nr) {
            ++items;
            itemSum += p.Betrag;
        }
    }
    qsizetype payouts = 0;
    qint64 paidSum = 0;
    for (const payout::Auszahlung& a : ledger.auszahlungen) {
        if (a.Lauf == nr) {
            ++payouts;
            paidSum += a.Betrag;
        }
    }
    const payout::Lauf* lauf = ledger.lauf(nr);
    return QStringLiteral("Soll der %1 storniert werden ?\n\n"
                          "Ein Storno-Lauf bucht das Gegenteil seiner %2 und seiner %3.\n\n"
                          "Achtung: Schon überwiesene Auszahlungen dieses Laufs holt der Storno "
                          "nicht zurück. Sie gelten danach als nicht gezahlt und bleiben "
                          "geschuldet: Der nächste Lauf zahlt sie erneut aus.")
        .arg(lauf ? runName(*lauf) : QStringLiteral("Lauf Nr. %1").arg(nr),
             itemsLine(items, itemSum), payoutsLine(payouts, paidSum));
}

QString cancelled(const payout::Plan& plan)
{
    return QStringLiteral("Der Lauf Nr. %1 ist storniert (Storno-%2).")
        .arg(plan.lauf.Storno)
        .arg(runName(plan.lauf));
}

QString runNote(const payout::Ledger& ledger, const payout::Lauf& lauf, bool dry)
{
    if (dry)
        return QStringLiteral("Probelauf, nicht gebucht");
    if (lauf.Storno > 0)
        return QStringLiteral("Storno des Laufs Nr. %1").arg(lauf.Storno);
    if (const int by = ledger.cancelledBy(lauf.Nr))
        return QStringLiteral("storniert durch Nr. %1").arg(by);
    return QString();
}

QString rowsDone(qint64 rows)
{
    return QStringLiteral("%1 Zeilen bearbeitet").arg(rows);
}

QString markedDry(QString text)
{
    const QString mark = QStringLiteral("    PROBELAUF – nicht gebucht\r\n\r\n");
    text.replace(payout::PageBreak, payout::PageBreak + mark);
    return mark + text;
}

QString dryFileName(const QString& fileName)
{
    return QStringLiteral("Probelauf ") + fileName;
}

QString settingsStored()
{
    return QStringLiteral("Die Vorgaben sind gespeichert.");
}

QString unreadable(const QString& reason)
{
    return QStringLiteral("Die Läufe können nicht gelesen werden: %1").arg(reason);
}

} // namespace payouttext
