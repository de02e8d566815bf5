#pragma once

#include "core/bank/bankstore.h"
#include "core/store/ledgertables.h"

#include <QDate>
#include <QString>

#include <variant>
#include <vector>

// The rows of the bank tables as both back ends write and read them, in
// the order of the tables' columns (store/banktables.h).
namespace bank::rows {

// A value to bind: a number, a text (a null text is NULL) or a date.
using Cell = std::variant<qint64, QString, QDate>;

std::vector<Cell> kontoRow(const Bankverbindung& konto);
// The history's row for a change from before (none: there were no details)
// to after (empty: they are removed).
std::vector<Cell> verlaufRow(int nr, qint32 kunde, const Bankverbindung* before,
                             const Bankverbindung& after, const QString& when, const QString& desk);
std::vector<Cell> dateiRow(const Dateierstellung& making);
std::vector<Cell> aenderungRow(const Aenderung& change);

// Reads a row through r.string(i) and r.integer(i).
template <typename Row> Bankverbindung kontoFrom(const Row& r)
{
    Bankverbindung k;
    k.Kunde = qint32(r.integer(0));
    k.Kontoinhaber = r.string(1);
    k.IBAN = r.string(2);
    k.BIC = r.string(3);
    k.Geaendert = r.string(4);
    return k;
}

template <typename Row> Dateierstellung dateiFrom(const Row& r)
{
    Dateierstellung d;
    d.Nr = int(r.integer(0));
    d.Lauf = int(r.integer(1));
    d.Erstellt = r.string(2);
    d.Ausfuehrung = QDate::fromString(r.string(3), Qt::ISODate);
    d.Nachricht = r.string(4);
    d.Anzahl = int(r.integer(5));
    d.Summe = r.integer(6);
    d.SHA256 = r.string(7);
    d.Platz = r.string(8);
    return d;
}

template <typename Row> Aenderung aenderungFrom(const Row& r)
{
    Aenderung a;
    a.Nr = int(r.integer(0));
    a.Kunde = qint32(r.integer(1));
    a.Geaendert = r.string(2);
    a.Platz = r.string(3);
    a.KontoinhaberAlt = r.string(4);
    a.IBANAlt = r.string(5);
    a.BICAlt = r.string(6);
    a.KontoinhaberNeu = r.string(7);
    a.IBANNeu = r.string(8);
    a.BICNeu = r.string(9);
    return a;
}

// The rows of another store's bank tables, table by table, as carry writes
// them.
std::vector<std::pair<const store::ledger::Table*, std::vector<std::vector<Cell>>>>
carriedRows(const BankRead& source);
// Why a store with bank rows of its own takes no other store's.
QString notEmptyText();
// Whether a store's bank rows are those of the source already, as a copy
// that took them and then ended leaves them: carrying them again is done.
bool holdsAlready(const BankRead& own, const BankRead& source);

// Whether two details hold the same account.
bool sameAccount(const Bankverbindung& a, const Bankverbindung& b);
// The moment a change is stamped with.
QString stamp();

} // namespace bank::rows
