#include "core/bank/bankstore.h"

#include "core/bank/bankrows.h"
#include "core/bank/iban.h"
#include "core/bank/sepatext.h"
#include "core/clock/clock.h"
#include "core/server/server.h"
#include "core/store/banktables.h"
#include "core/store/repository.h"

namespace bank {

QString detailsRefusal(const QString& holder, const QString& iban, const QString& bic)
{
    const QString name = holder.simplified();
    if (name.isEmpty() && normalizedIban(iban).isEmpty() && normalizedBic(bic).isEmpty())
        return QString(); // no details: they are removed
    if (name.isEmpty())
        return QStringLiteral("Bitte den Kontoinhaber eingeben, wie die Bank ihn kennt.");
    if (name.size() > MaxNameLength)
        return QStringLiteral("Der Kontoinhaber hat höchstens %1 Zeichen, dieser hat %2.")
            .arg(MaxNameLength)
            .arg(name.size());
    if (const QString why = ibanRefusal(iban); !why.isEmpty())
        return why;
    if (!normalizedBic(bic).isEmpty())
        return bicRefusal(bic);
    return QString();
}

Bankverbindung detailsOf(qint32 kunde, const QString& holder, const QString& iban,
                         const QString& bic)
{
    Bankverbindung k;
    k.Kunde = kunde;
    k.Kontoinhaber = holder.simplified();
    k.IBAN = normalizedIban(iban);
    k.BIC = normalizedBic(bic);
    return k;
}

namespace rows {

std::vector<Cell> kontoRow(const Bankverbindung& konto)
{
    return {qint64(konto.Kunde), konto.Kontoinhaber, konto.IBAN,
            konto.BIC.isEmpty() ? QString() : konto.BIC, konto.Geaendert};
}

std::vector<Cell> verlaufRow(int nr, qint32 kunde, const Bankverbindung* before,
                             const Bankverbindung& after, const QString& when, const QString& desk)
{
    const auto value = [](const QString& v) { return v.isEmpty() ? QString() : v; };
    std::vector<Cell> row{qint64(nr), qint64(kunde), when, desk};
    for (const Bankverbindung* k : {before, after.isEmpty() ? nullptr : &after}) {
        row.emplace_back(k ? value(k->Kontoinhaber) : QString());
        row.emplace_back(k ? value(k->IBAN) : QString());
        row.emplace_back(k ? value(k->BIC) : QString());
    }
    return row;
}

std::vector<Cell> dateiRow(const Dateierstellung& d)
{
    return {qint64(d.Nr),     qint64(d.Lauf),  d.Erstellt, d.Ausfuehrung, d.Nachricht,
            qint64(d.Anzahl), qint64(d.Summe), d.SHA256,   d.Platz};
}

std::vector<Cell> aenderungRow(const Aenderung& a)
{
    const auto value = [](const QString& v) { return v.isEmpty() ? QString() : v; };
    return {qint64(a.Nr),    qint64(a.Kunde),          a.Geaendert,
            a.Platz,         value(a.KontoinhaberAlt), value(a.IBANAlt),
            value(a.BICAlt), value(a.KontoinhaberNeu), value(a.IBANNeu),
            value(a.BICNeu)};
}

std::vector<std::pair<const store::ledger::Table*, std::vector<std::vector<Cell>>>>
carriedRows(const BankRead& source)
{
    std::vector<std::vector<Cell>> konten;
    for (const Bankverbindung& k : source.konten)
        konten.push_back(kontoRow(k));
    std::vector<std::vector<Cell>> verlauf;
    for (const Aenderung& a : source.verlauf)
        verlauf.push_back(aenderungRow(a));
    std::vector<std::vector<Cell>> dateien;
    for (const Dateierstellung& d : source.dateien)
        dateien.push_back(dateiRow(d));
    return {{&store::bank::Bankverbindungen, std::move(konten)},
            {&store::bank::Verlauf, std::move(verlauf)},
            {&store::bank::Dateien, std::move(dateien)}};
}

bool holdsAlready(const BankRead& own, const BankRead& source)
{
    if (own.verlauf.size() != source.verlauf.size() ||
        own.dateien.size() != source.dateien.size() || own.konten.size() != source.konten.size())
        return false;
    for (const Bankverbindung& k : source.konten) {
        const auto held = own.konten.constFind(k.Kunde);
        if (held == own.konten.cend() || !sameAccount(*held, k))
            return false;
    }
    return true;
}

QString notEmptyText()
{
    return QStringLiteral("Das Ziel hat schon eigene Bankverbindungen; sie werden nicht mit "
                          "anderen vermischt.");
}

bool sameAccount(const Bankverbindung& a, const Bankverbindung& b)
{
    return a.Kontoinhaber == b.Kontoinhaber && a.IBAN == b.IBAN && a.BIC == b.BIC;
}

QString stamp()
{
    return calendar::now().toString(Qt::ISODate);
}

} // namespace rows

std::unique_ptr<BankStore> bankAt(const QString& store)
{
    return server::isServerUri(store) ? serverBank(store) : fileBank(store);
}

std::unique_ptr<BankStore> bankOf(const store::CustomerRepository& customers)
{
    return customers.isServer() ? serverBank(customers.location()) : fileBank(customers.location());
}

} // namespace bank
