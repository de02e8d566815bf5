#include "core/payout/ledger.h"

#include "core/store/ledgertables.h"

#include <algorithm>

namespace payout {

QString grundText(Grund grund)
{
    switch (grund) {
    case Grund::Neu:
        return QStringLiteral("neu");
    case Grund::Geaendert:
        return QStringLiteral("geändert");
    case Grund::Entfaellt:
        return QStringLiteral("entfällt");
    case Grund::Storno:
        break;
    }
    return QStringLiteral("Storno");
}

std::vector<std::pair<QString, QString>> vorgabenRows(const Vorgaben& vorgaben)
{
    namespace keys = store::ledger;
    const auto text = [](const QString& v) { return v.isNull() ? QStringLiteral("") : v; };
    std::vector<std::pair<QString, QString>> rows{{QLatin1String(keys::MindestbetragKey).toString(),
                                                   QString::number(vorgaben.Mindestbetrag)}};
    for (int line = 1; line <= 4; ++line)
        rows.emplace_back(keys::firmaKey(line), text(vorgaben.Firma[size_t(line - 1)]));
    rows.emplace_back(QLatin1String(keys::AuftraggeberKey).toString(), text(vorgaben.Auftraggeber));
    rows.emplace_back(QLatin1String(keys::AuftraggeberIbanKey).toString(),
                      text(vorgaben.AuftraggeberIBAN));
    rows.emplace_back(QLatin1String(keys::AuftraggeberBicKey).toString(),
                      text(vorgaben.AuftraggeberBIC));
    return rows;
}

void takeVorgabe(Vorgaben& vorgaben, const QString& key, const QString& value)
{
    namespace keys = store::ledger;
    if (key == QLatin1String(keys::MindestbetragKey)) {
        bool ok = false;
        const qint64 cents = value.toLongLong(&ok);
        if (ok && cents >= 1 && cents <= MaxMinimum)
            vorgaben.Mindestbetrag = cents;
    } else if (key == QLatin1String(keys::AuftraggeberKey)) {
        vorgaben.Auftraggeber = value;
    } else if (key == QLatin1String(keys::AuftraggeberIbanKey)) {
        vorgaben.AuftraggeberIBAN = value;
    } else if (key == QLatin1String(keys::AuftraggeberBicKey)) {
        vorgaben.AuftraggeberBIC = value;
    }
    for (int line = 1; line <= 4; ++line) {
        if (key == keys::firmaKey(line))
            vorgaben.Firma[size_t(line - 1)] = value;
    }
}

std::optional<Grund> grundOf(const QString& text)
{
    for (Grund g : {Grund::Neu, Grund::Geaendert, Grund::Entfaellt, Grund::Storno}) {
        if (text == grundText(g))
            return g;
    }
    return std::nullopt;
}

std::optional<Grund> grundOf(QByteArrayView utf8)
{
    static const std::array<QByteArray, 4> texts{
        grundText(Grund::Neu).toUtf8(), grundText(Grund::Geaendert).toUtf8(),
        grundText(Grund::Entfaellt).toUtf8(), grundText(Grund::Storno).toUtf8()};
    for (size_t i = 0; i < texts.size(); ++i) {
        if (utf8 == texts[i])
            return Grund(i);
    }
    return std::nullopt;
}

std::array<Value, 10> valuesOf(const Lauf& l)
{
    return {qint32(l.Nr), l.Datum,         l.Erstellt,
            l.Rabatt[0],  l.Rabatt[1],     l.Rabatt[2],
            l.Rabatt[3],  l.Mindestbetrag, l.Storno > 0 ? Value(qint32(l.Storno)) : Value(),
            l.Platz};
}

std::array<Value, 11> valuesOf(const Posten& p)
{
    return {qint32(p.Lauf), p.Empfaenger,       p.Kunde,        qint32(p.Linie), p.Preis,   p.Satz,
            p.Betrag,       grundText(p.grund), p.KundenNummer, p.Vorname,       p.Nachname};
}

std::array<Value, 7> valuesOf(const Auszahlung& a)
{
    return {qint32(a.Lauf), a.Empfaenger, a.Betrag,      a.Anrede,
            a.Vorname,      a.Nachname,   a.KundenNummer};
}

const Lauf* Ledger::lauf(int nr) const
{
    // Numbered 1, 2, 3, ... without gaps, so Nr is the position plus one.
    if (nr >= 1 && nr <= laeufe.size() && laeufe[nr - 1].Nr == nr)
        return &laeufe[nr - 1];
    const auto it =
        std::find_if(laeufe.cbegin(), laeufe.cend(), [nr](const Lauf& l) { return l.Nr == nr; });
    return it == laeufe.cend() ? nullptr : &*it;
}

int Ledger::cancelledBy(int nr) const
{
    for (const Lauf& l : laeufe) {
        if (l.Storno == nr)
            return l.Nr;
    }
    return 0;
}

int Ledger::cancellable() const
{
    for (auto it = laeufe.crbegin(); it != laeufe.crend(); ++it) {
        if (it->Storno == 0 && cancelledBy(it->Nr) == 0)
            return it->Nr;
    }
    return 0;
}

qint32 Ledger::largestId() const
{
    return largestIdOf(posten, auszahlungen);
}

qint32 largestIdOf(const std::vector<Posten>& posten, const std::vector<Auszahlung>& auszahlungen)
{
    qint32 largest = 0;
    for (const Posten& p : posten)
        largest = std::max({largest, p.Empfaenger, p.Kunde});
    for (const Auszahlung& a : auszahlungen)
        largest = std::max(largest, a.Empfaenger);
    return largest;
}

} // namespace payout
