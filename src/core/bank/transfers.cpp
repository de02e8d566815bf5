#include "core/bank/transfers.h"

#include "core/bank/sepatext.h"
#include "core/numbers/numbertext.h"
#include "core/payout/plan.h"
#include "core/store/inusemark.h"

#include <QDir>
#include <QRegularExpression>

namespace bank {
namespace {

QString nameOf(const payout::Auszahlung& a)
{
    return QStringList{a.Vorname, a.Nachname}.join(QLatin1Char(' ')).simplified();
}

// The makings of the run's file, in their order.
QVector<Dateierstellung> makingsOf(const BankRead& bank, int lauf)
{
    QVector<Dateierstellung> made;
    for (const Dateierstellung& d : bank.dateien) {
        if (d.Lauf == lauf)
            made.append(d);
    }
    return made;
}

QString refusalFor(const payout::Ledger& ledger, const payout::Vorgaben& vorgaben, int lauf)
{
    const payout::Lauf* run = ledger.lauf(lauf);
    if (!run)
        return QStringLiteral("Einen Lauf Nr. %1 gibt es nicht.").arg(lauf);
    if (run->Storno > 0)
        return QStringLiteral("Der Lauf Nr. %1 storniert den Lauf Nr. %2 und zahlt nichts aus; für "
                              "ihn gibt es keine Überweisungsdatei.")
            .arg(lauf)
            .arg(run->Storno);
    if (const int by = ledger.cancelledBy(lauf); by > 0)
        return QStringLiteral("Der Lauf Nr. %1 ist durch den Lauf Nr. %2 storniert; für ihn gibt "
                              "es keine Überweisungsdatei mehr.")
            .arg(lauf)
            .arg(by);
    if (vorgaben.Auftraggeber.trimmed().isEmpty() || vorgaben.AuftraggeberIBAN.isEmpty())
        return QStringLiteral("Für die Überweisungsdatei fehlt das eigene Konto: Bitte den "
                              "Auftraggeber und seine IBAN bei den Einstellungen der Auszahlungen "
                              "eintragen.");
    return QString();
}

} // namespace

TransferPlan planTransfers(const payout::Ledger& ledger, const payout::Vorgaben& vorgaben,
                           const BankRead& bank, int lauf, const QDate& execution,
                           const QDateTime& now)
{
    TransferPlan plan;
    plan.lauf = lauf;
    if ((plan.refusal = refusalFor(ledger, vorgaben, lauf)); plan.isRefused())
        return plan;
    const payout::Lauf& run = *ledger.lauf(lauf);
    const QVector<Dateierstellung> made = makingsOf(bank, lauf);
    TransferMessage& m = plan.message;
    m.messageId = QStringLiteral("R%1-%2").arg(lauf).arg(
        QString(run.Erstellt).remove(QRegularExpression(QStringLiteral("[^0-9]"))).left(14));
    m.created = made.isEmpty() ? now : QDateTime::fromString(made.first().Erstellt, Qt::ISODate);
    m.debtorName = vorgaben.Auftraggeber;
    m.debtorIban = vorgaben.AuftraggeberIBAN;
    m.debtorBic = vorgaben.AuftraggeberBIC;
    m.executionDate = execution;
    for (const payout::Auszahlung& a : ledger.auszahlungen) {
        if (a.Lauf != lauf || a.Betrag <= 0)
            continue;
        const auto konto = bank.konten.constFind(a.Empfaenger);
        if (konto == bank.konten.cend() || konto->isEmpty()) {
            plan.leftOut.append({a.KundenNummer, nameOf(a), a.Betrag});
            continue;
        }
        Transfer t;
        t.cents = a.Betrag;
        t.creditorName = konto->Kontoinhaber;
        t.iban = konto->IBAN;
        t.bic = konto->BIC;
        t.endToEndId = endToEndId(lauf, a.KundenNummer);
        t.remittance = remittanceText(lauf, run.Datum, a.KundenNummer);
        m.transfers.append(t);
        plan.sum += a.Betrag;
    }
    if (m.transfers.isEmpty())
        plan.refusal = QStringLiteral("Keine Auszahlung des Laufs Nr. %1 hat eine "
                                      "Bankverbindung; es gibt nichts zu überweisen.")
                           .arg(lauf);
    return plan;
}

QString leftOutText(const TransferPlan& plan)
{
    if (plan.leftOut.isEmpty())
        return QString();
    QStringList lines;
    qint64 sum = 0;
    for (const LeftOut& l : plan.leftOut) {
        lines
            << QStringLiteral("%1 %2: %3 €").arg(l.kundenNummer, l.name, payout::euroText(l.cents));
        sum += l.cents;
    }
    const QString count = plan.leftOut.size() == 1
                              ? QStringLiteral("1 Auszahlung")
                              : QStringLiteral("%1 Auszahlungen").arg(plan.leftOut.size());
    return QStringLiteral("Ohne Bankverbindung und darum nicht in der Überweisungsdatei "
                          "(%1, zusammen %2 €):\n%3")
        .arg(count, payout::euroText(sum), lines.join(QLatin1Char('\n')));
}

QString transfersFileName(const payout::Lauf& lauf)
{
    return QStringLiteral("Überweisungen Nr. %1 %2.xml")
        .arg(lauf.Nr)
        .arg(numbertext::fromDate(lauf.Datum));
}

QString makingsText(const BankRead& bank, int lauf)
{
    const QVector<Dateierstellung> made = makingsOf(bank, lauf);
    if (made.isEmpty())
        return QStringLiteral("noch nicht erstellt");
    const QDateTime last = QDateTime::fromString(made.last().Erstellt, Qt::ISODate);
    const QString when =
        QStringLiteral("am %1 um %2")
            .arg(numbertext::fromDate(last.date()), last.time().toString(QStringLiteral("HH:mm")));
    if (made.size() == 1)
        return QStringLiteral("erstellt ") + when;
    return QStringLiteral("%1-mal erstellt, zuletzt ").arg(made.size()) + when;
}

MadeFile makeTransferFile(BankStore& store, const TransferPlan& plan, const QString& path,
                          const QDateTime& now)
{
    MadeFile out;
    if (plan.isRefused()) {
        out.result = store::Result::failed(0, plan.refusal);
        return out;
    }
    const TransferXml xml = transferXml(plan.message);
    if (!(out.result = xml.result))
        return out;
    const WrittenFile written = writeTransferFile(path, xml.xml);
    if (!(out.result = written.result))
        return out;
    Dateierstellung& d = out.making;
    d.Lauf = plan.lauf;
    d.Erstellt = now.toString(Qt::ISODate);
    d.Ausfuehrung = plan.message.executionDate;
    d.Nachricht = plan.message.messageId;
    d.Anzahl = int(plan.message.transfers.size());
    d.Summe = plan.sum;
    d.SHA256 = written.sha256;
    d.Platz = store::thisDesk();
    if (const store::Result recorded = store.record(d); !recorded)
        out.result = store::Result::failed(
            0, QStringLiteral("Die Datei %1 ist geschrieben, aber ihre Erstellung konnte nicht "
                              "vermerkt werden: %2")
                   .arg(QDir::toNativeSeparators(path), recorded.error.description));
    return out;
}

} // namespace bank
