#include "commands.h"
#include "reportio.h"
#include "stores.h"

#include "core/bank/bankday.h"
#include "core/bank/bankstore.h"
#include "core/bank/iban.h"
#include "core/bank/transfers.h"
#include "core/clock/clock.h"
#include "core/numbers/numbertext.h"
#include "core/payout/ledgerstore.h"
#include "core/payout/plan.h"
#include "core/store/database.h"

#include <QDir>

namespace {

bool hasDetailsOptions(const CommandIo& io)
{
    return io.iban || io.bic || io.inhaber;
}

// The account as typed on the command line over the one stored: each option
// replaces its field.
bank::Bankverbindung typed(bank::Bankverbindung konto, const CommandIo& io)
{
    if (io.inhaber)
        konto.Kontoinhaber = *io.inhaber;
    if (io.iban)
        konto.IBAN = *io.iban;
    if (io.bic)
        konto.BIC = *io.bic;
    return konto;
}

void show(const QString& holder, const QString& iban, const QString& bic, CommandIo& io)
{
    if (bank::normalizedIban(iban).isEmpty()) {
        io.out << QStringLiteral("Keine Bankverbindung.") << '\n';
        return;
    }
    io.out << QStringLiteral("Kontoinhaber: %1\nIBAN: %2\nBIC: %3\n")
                  .arg(holder, bank::groupedIban(iban),
                       bic.isEmpty() ? QStringLiteral("(keine)") : bic);
}

// The business's own account in the payout settings.
int ownAccount(const QString& name, CommandIo& io)
{
    const std::unique_ptr<payout::LedgerStore> ledger = payout::ledgerAt(name);
    payout::LedgerRead read;
    if (const store::Result r = ledger->read(read); !r)
        return failed(r,
                      QStringLiteral("Die Einstellungen in %1 können nicht gelesen werden:")
                          .arg(stores::shown(name)),
                      io);
    payout::Vorgaben& v = read.vorgaben;
    if (!hasDetailsOptions(io)) {
        io.out << QStringLiteral("Eigenes Konto (Auftraggeber)") << '\n';
        show(v.Auftraggeber, v.AuftraggeberIBAN, v.AuftraggeberBIC, io);
        return 0;
    }
    bank::Bankverbindung konto;
    konto.Kontoinhaber = v.Auftraggeber;
    konto.IBAN = v.AuftraggeberIBAN;
    konto.BIC = v.AuftraggeberBIC;
    konto = typed(konto, io);
    if (const QString why = bank::detailsRefusal(konto.Kontoinhaber, konto.IBAN, konto.BIC);
        !why.isEmpty()) {
        io.err << why << '\n';
        return 1;
    }
    const bank::Bankverbindung stored =
        bank::detailsOf(0, konto.Kontoinhaber, konto.IBAN, konto.BIC);
    v.Auftraggeber = stored.Kontoinhaber;
    v.AuftraggeberIBAN = stored.IBAN;
    v.AuftraggeberBIC = stored.BIC;
    if (const store::Result r = ledger->writeVorgaben(v); !r)
        return failed(r, QStringLiteral("Das eigene Konto konnte nicht gespeichert werden:"), io);
    io.out << QStringLiteral("Das eigene Konto ist gespeichert.") << '\n';
    show(v.Auftraggeber, v.AuftraggeberIBAN, v.AuftraggeberBIC, io);
    return 0;
}

// The customer a call names, among all customers of the store; nullopt
// after a German message.
std::optional<Kundensatz> customerNamed(const QString& name, const QString& argument, CommandIo& io)
{
    QVector<Kundensatz> rows;
    store::LoadDetail detail;
    if (!stores::readAll(name, QStringLiteral("ravelon-db-bank"), rows, detail, io))
        return std::nullopt;
    const Kundensatz* named = recordNamed(CustomerArgument(argument), rows, io);
    if (!named)
        return std::nullopt;
    return *named;
}

} // namespace

int cmdBank(const QStringList& args, CommandIo& io)
{
    if (io.eigen != (args.size() == 1))
        return wrongCall(io, io.eigen ? QStringLiteral("Mit --eigen gehört kein KUNDE dazu.")
                                      : QStringLiteral("Dem Befehl bank fehlt der Kunde (oder "
                                                       "--eigen für das eigene Konto)."));
    if (!stores::isServer(args[0]) && stores::refuseNoStore(args[0], io))
        return 1;
    if (io.eigen)
        return ownAccount(args[0], io);
    const std::optional<Kundensatz> customer = customerNamed(args[0], args[1], io);
    if (!customer)
        return 1;
    const std::unique_ptr<bank::BankStore> store = bank::bankAt(args[0]);
    bank::BankRead read;
    if (const store::Result r = store->read(read); !r)
        return failed(r,
                      QStringLiteral("Die Bankverbindungen in %1 können nicht gelesen werden:")
                          .arg(stores::shown(args[0])),
                      io);
    bank::Bankverbindung konto = read.konten.value(customer->ID);
    konto.Kunde = customer->ID;
    io.out << QStringLiteral("Kunde %1 %2")
                  .arg(customer->KundenNummer,
                       QStringList{customer->Anrede, customer->Vorname, customer->Nachname}
                           .join(QLatin1Char(' '))
                           .simplified())
           << '\n';
    if (hasDetailsOptions(io)) {
        konto = typed(konto, io);
        if (const store::Result r = store->write(konto); !r)
            return failed(r, QStringLiteral("Die Bankverbindung konnte nicht gespeichert werden:"),
                          io);
        io.out << QStringLiteral("Die Bankverbindung ist gespeichert.") << '\n';
        konto = bank::detailsOf(konto.Kunde, konto.Kontoinhaber, konto.IBAN, konto.BIC);
    }
    show(konto.Kontoinhaber, konto.IBAN, konto.BIC, io);
    return 0;
}

int cmdTransfers(const QStringList& args, CommandIo& io)
{
    bool whole = false;
    const int nr = args[1].toInt(&whole);
    if (!whole || nr < 1)
        return wrongCall(
            io, QStringLiteral("Die Laufnummer %1 ist keine ganze Zahl ab 1.").arg(args[1]));
    if (args[2].isEmpty())
        return wrongCall(io, QStringLiteral("Der Dateiname ist leer."));
    std::optional<QDate> execution = bank::nextBankWorkingDay(calendar::today());
    if (io.date)
        execution = numbertext::toDate(*io.date);
    if (!execution || !execution->isValid())
        return wrongCall(io, QStringLiteral("Das Datum %1 ist kein Datum; geben Sie es als "
                                            "TT.MM.JJJJ an, z. B. 31.12.2026.")
                                 .arg(io.date.value_or(QString())));
    if (!stores::isServer(args[0]) && stores::refuseNoStore(args[0], io))
        return 1;
    if (const store::Result free = store::refuseExisting(args[2]); !free) {
        io.err << free.error.description << '\n';
        return 1;
    }
    const std::unique_ptr<payout::LedgerStore> ledger = payout::ledgerAt(args[0]);
    payout::LedgerRead read;
    if (const store::Result r = ledger->read(read); !r)
        return failed(r,
                      QStringLiteral("Die Auszahlungsläufe in %1 können nicht gelesen werden:")
                          .arg(stores::shown(args[0])),
                      io);
    const std::unique_ptr<bank::BankStore> store = bank::bankAt(args[0]);
    bank::BankRead accounts;
    if (const store::Result r = store->read(accounts); !r)
        return failed(r,
                      QStringLiteral("Die Bankverbindungen in %1 können nicht gelesen werden:")
                          .arg(stores::shown(args[0])),
                      io);
    const QDateTime now = calendar::now();
    const bank::TransferPlan plan =
        bank::planTransfers(read.ledger, read.vorgaben, accounts, nr, *execution, now);
    if (plan.isRefused()) {
        io.err << plan.refusal << '\n';
        return 1;
    }
    if (const QString left = bank::leftOutText(plan); !left.isEmpty())
        io.err << left << '\n';
    const bank::MadeFile made = bank::makeTransferFile(*store, plan, args[2], now);
    if (!made.result)
        return failed(made.result, QStringLiteral("Die Überweisungsdatei wurde nicht geschrieben:"),
                      io);
    const qsizetype count = plan.message.transfers.size();
    io.out << QStringLiteral("Die Überweisungsdatei %1 ist geschrieben: %2, zusammen %3 €, "
                             "auszuführen am %4.")
                  .arg(QDir::toNativeSeparators(args[2]),
                       count == 1 ? QStringLiteral("1 Überweisung")
                                  : QStringLiteral("%1 Überweisungen").arg(count),
                       payout::euroText(plan.sum), numbertext::fromDate(*execution))
           << '\n';
    return 0;
}
