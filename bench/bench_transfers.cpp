// The transfer file of a run with 100,000 payouts (or the count given):
// planned from the ledger and the bank details, written as XML through a
// temporary file, and the memory it takes beyond what the program held
// before.
#include "benchsupport.h"
#include "core/bank/transfers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

using benchsupport::millis;

// A valid German IBAN for the account number n: the check digits computed.
QString ibanFor(int n)
{
    const QString bban = QStringLiteral("37040044") + QString::number(n).rightJustified(10, u'0');
    // DE = 13 14, then 00: the remainder of BBAN + "131400" by 97.
    const QString digits = bban + QStringLiteral("131400");
    int rest = 0;
    for (const QChar c : digits)
        rest = (rest * 10 + c.digitValue()) % 97;
    return QStringLiteral("DE%1%2").arg(98 - rest, 2, 10, QLatin1Char('0')).arg(bban);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const benchsupport::RunFolder dir;

    payout::Ledger ledger;
    payout::Lauf run;
    run.Nr = 1;
    run.Datum = QDate(2026, 12, 31);
    run.Erstellt = QStringLiteral("2026-12-31T12:00:00");
    ledger.laeufe.append(run);
    bank::BankRead accounts;
    for (int i = 1; i <= count; ++i) {
        payout::Auszahlung a;
        a.Lauf = 1;
        a.Empfaenger = i;
        a.Betrag = 100 + i % 5000;
        a.Vorname = QStringLiteral("Jürgen");
        a.Nachname = QStringLiteral("Müller-Lüdenscheidt %1").arg(i);
        a.KundenNummer = QStringLiteral("K-%1").arg(i);
        ledger.auszahlungen.push_back(a);
        bank::Bankverbindung k;
        k.Kunde = i;
        k.Kontoinhaber = a.Vorname + QLatin1Char(' ') + a.Nachname;
        k.IBAN = ibanFor(i);
        accounts.konten.insert(i, k);
    }
    payout::Vorgaben vorgaben;
    vorgaben.Auftraggeber = QStringLiteral("Müller & Söhne Vertrieb GmbH");
    vorgaben.AuftraggeberIBAN = ibanFor(0);
    const long before = benchsupport::peakKiB();

    QElapsedTimer timer;
    timer.start();
    const bank::TransferPlan plan =
        bank::planTransfers(ledger, vorgaben, accounts, 1, QDate(2027, 1, 4),
                            QDateTime(QDate(2026, 12, 31), QTime(12, 0)));
    const double planned = millis(timer);
    const bank::TransferXml xml = bank::transferXml(plan.message);
    const double made = millis(timer);
    const bank::WrittenFile written =
        bank::writeTransferFile(dir.filePath(QStringLiteral("Ueberweisungen.xml")), xml.xml);
    const double total = millis(timer);
    if (plan.isRefused() || !xml.result || !written.result) {
        std::fprintf(stderr, "failed: %s%s\n", qPrintable(plan.refusal),
                     qPrintable(xml.result.error.description));
        return 1;
    }
    std::printf("transfer file of a run with %d payouts\n", count);
    std::printf("  %-44s %9.1f ms\n", "planned from the ledger", planned);
    std::printf("  %-44s %9.1f ms  (%.1f MB of XML)\n", "the XML made", made - planned,
                double(xml.xml.size()) / 1024 / 1024);
    std::printf("  %-44s %9.1f ms\n", "written and synced", total - made);
    std::printf("  %-44s %9.1f ms  (target 2000 ms)\n", "in all", total);
    std::printf("  %-44s %9.1f MB  (target 200 MB)\n", "memory beyond the program's before",
                double(benchsupport::peakKiB() - before) / 1024.0);
    return 0;
}
