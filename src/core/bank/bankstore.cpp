#include "core/bank/bankstore.h"

#include "core/bank/bankrows.h"
#include "core/bank/iban.h"
#include "core/bank/sepatext.h"
#include "core/clock/clock.h"
#include "core/server/server.h"
#include "core/store/banktables.h"
#include "core/store/inusemark.h"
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

Aenderung changeOf(int nr, const Bankverbindung* before, const Bankverbindung& after,
                   const QString& desk)
{
    Aenderung a;
    a.Nr = nr;
    a.Kunde = after.Kunde;
    a.Geaendert = after.Geaendert;
    a.Platz = desk;
    if (before) {
        a.KontoinhaberAlt = before->Kontoinhaber;
        a.IBANAlt = before->IBAN;
        a.BICAlt = before->BIC;
    }
    if (!after.isEmpty()) {
        a.KontoinhaberNeu = after.Kontoinhaber;
        a.IBANNeu = after.IBAN;
        a.BICNeu = after.BIC;
    }
    return a;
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

namespace {

class SessionBank : public BankStore
{
public:
    explicit SessionBank(std::function<std::unique_ptr<Session>()> open) : m_open(std::move(open))
    {
    }

    store::Result read(BankRead& out) override
    {
        out = BankRead();
        const std::unique_ptr<Session> s = m_open();
        if (store::Result r = s->begin(false); !r)
            return r;
        if (store::Result r = readIn(*s, out); !r || !out.exists)
            return r;
        return s->commit();
    }

    store::Result write(const Bankverbindung& details) override
    {
        if (const QString why = detailsRefusal(details.Kontoinhaber, details.IBAN, details.BIC);
            !why.isEmpty())
            return store::Result::failed(0, why);
        Bankverbindung after =
            detailsOf(details.Kunde, details.Kontoinhaber, details.IBAN, details.BIC);
        const std::unique_ptr<Session> s = m_open();
        if (store::Result r = s->begin(true); !r)
            return r;
        std::optional<Bankverbindung> before;
        if (store::Result r = s->kontoOf(details.Kunde, before); !r)
            return r;
        if ((!before && after.isEmpty()) || (before && sameAccount(*before, after)))
            return store::Result::done();
        after.Geaendert = stamp();
        const qint64 kunde = details.Kunde;
        if (store::Result r =
                after.isEmpty()
                    ? s->run(QStringLiteral("DELETE FROM Bankverbindungen WHERE Kunde = ?"),
                             {kunde})
                    : s->run(s->replaceSql(), kontoRow(after));
            !r)
            return r;
        int nr = 0;
        if (store::Result r = s->nextNr(store::bank::Verlauf, &nr); !r)
            return r;
        if (store::Result r = s->run(
                store::ledger::insertSql(store::bank::Verlauf),
                aenderungRow(changeOf(nr, before ? &*before : nullptr, after, store::thisDesk())));
            !r)
            return r;
        return s->commit();
    }

    store::Result record(Dateierstellung& making) override
    {
        const std::unique_ptr<Session> s = m_open();
        if (store::Result r = s->begin(true); !r)
            return r;
        if (store::Result r = s->nextNr(store::bank::Dateien, &making.Nr); !r)
            return r;
        if (store::Result r =
                s->run(store::ledger::insertSql(store::bank::Dateien), dateiRow(making));
            !r)
            return r;
        return s->commit();
    }

    store::Result carry(const BankRead& source, bool* carried) override
    {
        *carried = false;
        if (source.isEmpty())
            return store::Result::done();
        // What the store holds is looked at in the transaction that writes.
        const std::unique_ptr<Session> s = m_open();
        if (store::Result r = s->begin(true); !r)
            return r;
        BankRead own;
        if (store::Result r = readIn(*s, own); !r)
            return r;
        if (!own.isEmpty())
            return holdsAlready(own, source) ? store::Result::done()
                                             : store::Result::failed(0, notEmptyText());
        for (const auto& [table, all] : carriedRows(source)) {
            for (const std::vector<Cell>& row : all) {
                if (store::Result r = s->run(store::ledger::insertSql(*table), row); !r)
                    return r;
            }
        }
        *carried = true;
        return s->commit();
    }

private:
    // Every row of the three tables, in the session's transaction.
    static store::Result readIn(Session& s, BankRead& out)
    {
        out = BankRead();
        if (store::Result r = s.hasTables(&out.exists); !r || !out.exists)
            return r;
        if (store::Result r = s.readTable(store::bank::Bankverbindungen,
                                          [&](const RowView& row) {
                                              const Bankverbindung k = kontoFrom(row);
                                              out.konten.insert(k.Kunde, k);
                                          });
            !r)
            return r;
        if (store::Result r =
                s.readTable(store::bank::Verlauf,
                            [&](const RowView& row) { out.verlauf.append(aenderungFrom(row)); });
            !r)
            return r;
        return s.readTable(store::bank::Dateien,
                           [&](const RowView& row) { out.dateien.append(dateiFrom(row)); });
    }

    std::function<std::unique_ptr<Session>()> m_open;
};

} // namespace

std::unique_ptr<BankStore> storeOver(std::function<std::unique_ptr<Session>()> open)
{
    return std::make_unique<SessionBank>(std::move(open));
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
