#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <optional>
#include <variant>
#include <vector>

// The payout ledger: what every recruiter was booked and paid, run by run.
// Money is whole cents. The rows are never changed or deleted once written;
// a run is undone only by a cancellation run that books its opposite.
namespace payout {

// Why an item was booked.
enum class Grund
{
    Neu,       // "neu": nothing was booked for the triple before
    Geaendert, // "geändert": its value changed
    Entfaellt, // "entfällt": it is no item any more
    Storno     // the opposite of a cancelled run's row
};
QString grundText(Grund grund);
// The reason of its text (or of its UTF-8 bytes); nullopt for any other.
std::optional<Grund> grundOf(const QString& text);
std::optional<Grund> grundOf(QByteArrayView utf8);

// One row of Laeufe: a run, or a cancellation run when Storno is set.
struct Lauf
{
    int Nr = 0;
    QDate Datum;
    QString Erstellt; // ISO 8601 with time
    std::array<double, 4> Rabatt{};
    qint64 Mindestbetrag = 1; // cents
    int Storno = 0;           // the run it cancels; 0 for none (NULL)
    QString Platz;            // user and machine that booked it

    friend bool operator==(const Lauf&, const Lauf&) = default;
};

// One row of Posten: what a run booked for recruiter Empfaenger on the
// purchase of customer Kunde on his line Linie.
struct Posten
{
    int Lauf = 0;
    qint32 Empfaenger = 0;
    qint32 Kunde = 0;
    int Linie = 0;
    qint64 Preis = 0;  // whole euros
    double Satz = 0.0; // the rate in %
    qint64 Betrag = 0; // cents, never 0
    Grund grund = Grund::Neu;
    QString KundenNummer;
    QString Vorname;
    QString Nachname;

    friend bool operator==(const Posten&, const Posten&) = default;
};

// One row of Auszahlungen: what a run paid a recruiter.
struct Auszahlung
{
    int Lauf = 0;
    qint32 Empfaenger = 0;
    qint64 Betrag = 0; // cents; negative only in a cancellation
    QString Anrede;
    QString Vorname;
    QString Nachname;
    QString KundenNummer;

    friend bool operator==(const Auszahlung&, const Auszahlung&) = default;
};

// A value of a ledger column as both engines write it: a NULL whole number
// (monostate), a whole number of 32 or 64 bits, a real, a text (a null text
// is NULL) or a date.
using Value = std::variant<std::monostate, qint32, qint64, double, QString, QDate>;
// A row's values in the order of its table's columns (core/store/ledgertables.h).
std::array<Value, 10> valuesOf(const Lauf& l);
std::array<Value, 11> valuesOf(const Posten& p);
std::array<Value, 7> valuesOf(const Auszahlung& a);

// The whole ledger, each table in the order of its key.
struct Ledger
{
    QVector<Lauf> laeufe; // by Nr, 1, 2, 3, ...
    std::vector<Posten> posten;
    std::vector<Auszahlung> auszahlungen;

    const Lauf* lauf(int nr) const;
    // The run that cancels run nr; 0 when none does.
    int cancelledBy(int nr) const;
    // The latest run that is neither cancelled nor a cancellation; 0 if none.
    int cancellable() const;
    // The largest customer ID the ledger names; 0 when it names none.
    qint32 largestId() const;
};

// The largest customer ID these rows name; 0 when they name none.
qint32 largestIdOf(const std::vector<Posten>& posten, const std::vector<Auszahlung>& auszahlungen);

// The rows of the three append-only tables as both back ends read them, in
// the order of the tables' columns, through r.integer(i), r.real(i),
// r.string(i), r.text(i) (the UTF-8 bytes) and r.isNull(i).
template <typename Row> Lauf laufFrom(const Row& r)
{
    Lauf l;
    l.Nr = int(r.integer(0));
    l.Datum = QDate::fromString(r.string(1), Qt::ISODate);
    l.Erstellt = r.string(2);
    for (int i = 0; i < 4; ++i)
        l.Rabatt[size_t(i)] = r.real(3 + i);
    l.Mindestbetrag = r.integer(7);
    l.Storno = r.isNull(8) ? 0 : int(r.integer(8));
    l.Platz = r.string(9);
    return l;
}

// The customer's number and names only when withNames is set.
template <typename Row> Posten postenFrom(const Row& r, bool withNames = true)
{
    Posten p;
    p.Lauf = int(r.integer(0));
    p.Empfaenger = qint32(r.integer(1));
    p.Kunde = qint32(r.integer(2));
    p.Linie = int(r.integer(3));
    p.Preis = r.integer(4);
    p.Satz = r.real(5);
    p.Betrag = r.integer(6);
    p.grund = grundOf(r.text(7)).value_or(Grund::Geaendert);
    if (withNames) {
        p.KundenNummer = r.string(8);
        p.Vorname = r.string(9);
        p.Nachname = r.string(10);
    }
    return p;
}

template <typename Row> Auszahlung auszahlungFrom(const Row& r)
{
    Auszahlung a;
    a.Lauf = int(r.integer(0));
    a.Empfaenger = qint32(r.integer(1));
    a.Betrag = r.integer(2);
    a.Anrede = r.string(3);
    a.Vorname = r.string(4);
    a.Nachname = r.string(5);
    a.KundenNummer = r.string(6);
    return a;
}

// The rows of Vorgaben: the payout settings.
struct Vorgaben
{
    static constexpr qint64 DefaultMinimum = 1;
    qint64 Mindestbetrag = DefaultMinimum; // cents, at least 1
    std::array<QString, 4> Firma;          // the business's name and address lines
    // The business's own account, which bank transfers are paid from: its
    // holder, its IBAN and its BIC (empty when not given), normalised.
    QString Auftraggeber;
    QString AuftraggeberIBAN;
    QString AuftraggeberBIC;
};

// The settings as the rows of Vorgaben (key, value), every key written.
std::vector<std::pair<QString, QString>> vorgabenRows(const Vorgaben& vorgaben);
// Takes one row of Vorgaben; a key it does not know, or a value that is no
// valid one for its key, leaves the default.
void takeVorgabe(Vorgaben& vorgaben, const QString& key, const QString& value);

// The largest minimum amount the settings take, in cents (1,000,000 euros).
inline constexpr qint64 MaxMinimum = 100000000;

} // namespace payout
