#pragma once

#include "core/bank/bankstore.h"
#include "core/store/ledgertables.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The rows of the bank tables as both back ends write and read them, in
// the order of the tables' columns (store/banktables.h).
namespace bank::rows {

// A value to bind: a number, a text (a null text is NULL) or a date.
using Cell = std::variant<qint64, QString, QDate>;

std::vector<Cell> kontoRow(const Bankverbindung& konto);
// The history's row of a change from before (none: there were no details)
// to after (empty: they are removed), stamped as after is.
Aenderung changeOf(int nr, const Bankverbindung* before, const Bankverbindung& after,
                   const QString& desk);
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

// A row read from a bank table: its values by position.
class RowView
{
public:
    virtual ~RowView() = default;
    virtual QString string(int column) const = 0; // null for NULL
    virtual qint64 integer(int column) const = 0;
};

// One transaction on a store of one kind, as the bank store's operations
// use it; rolled back unless committed.
class Session
{
public:
    virtual ~Session() = default;
    // Reading sees one state. Writing keeps every other writer of bank
    // details out, on a store that has the tables: a file gets them (and the
    // ledger) where it lacks them, a server is refused with the German
    // reason.
    virtual store::Result begin(bool writing) = 0;
    virtual store::Result hasTables(bool* has) = 0;
    // Every row of the table in the order of its key.
    virtual store::Result readTable(const store::ledger::Table& table,
                                    const std::function<void(const RowView&)>& read) = 0;
    // The customer's details, none when he has none.
    virtual store::Result kontoOf(qint32 kunde, std::optional<Bankverbindung>& konto) = 0;
    // A statement with "?" for each of the row's values.
    virtual store::Result run(const QString& sql, const std::vector<Cell>& row) = 0;
    // The INSERT of Bankverbindungen that replaces a customer's row.
    virtual QString replaceSql() const = 0;
    // The next number of a table numbered by Nr.
    virtual store::Result nextNr(const store::ledger::Table& table, int* nr) = 0;
    virtual store::Result commit() = 0;
};

// The bank store over sessions that open(): the operations written once
// for both kinds of store.
std::unique_ptr<BankStore> storeOver(std::function<std::unique_ptr<Session>()> open);

// Whether two details hold the same account.
bool sameAccount(const Bankverbindung& a, const Bankverbindung& b);
// The moment a change is stamped with.
QString stamp();

} // namespace bank::rows
