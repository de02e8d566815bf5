#pragma once

#include "core/store/result.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

#include <memory>

namespace store {
class CustomerRepository;
}

// The recruiters' bank details and the record of the transfer files, in a
// store file or on a server; each call works in a transaction of its own.
namespace bank {

// One customer's bank details as the store keeps them.
struct Bankverbindung
{
    qint32 Kunde = 0;
    QString Kontoinhaber; // as the bank knows the account's holder
    QString IBAN;         // normalised
    QString BIC;          // normalised; empty when not known
    QString Geaendert;    // when last changed, ISO 8601 with time

    bool isEmpty() const { return IBAN.isEmpty(); }
};

// One making of a run's transfer file.
struct Dateierstellung
{
    int Nr = 0;
    int Lauf = 0;
    QString Erstellt; // ISO 8601 with time
    QDate Ausfuehrung;
    QString Nachricht; // the message id
    int Anzahl = 0;
    qint64 Summe = 0; // cents
    QString SHA256;
    QString Platz;
};

// One change of a customer's bank details; empty values where there were
// or are none.
struct Aenderung
{
    int Nr = 0;
    qint32 Kunde = 0;
    QString Geaendert;
    QString Platz;
    QString KontoinhaberAlt, IBANAlt, BICAlt;
    QString KontoinhaberNeu, IBANNeu, BICNeu;
};

struct BankRead
{
    bool exists = false; // the store has the tables
    QHash<qint32, Bankverbindung> konten;
    QVector<Aenderung> verlauf;       // by Nr
    QVector<Dateierstellung> dateien; // by Nr

    bool isEmpty() const { return konten.isEmpty() && verlauf.isEmpty() && dateien.isEmpty(); }
};

// Why details as typed are refused, a German sentence naming the check that
// failed; empty when they are taken. The holder has 1 to 70 characters, the
// IBAN passes ibanRefusal, a BIC (optional) bicRefusal. Blanks and lower case
// are taken.
QString detailsRefusal(const QString& holder, const QString& iban, const QString& bic);
// The details as typed, normalised; an empty IBAN and holder mean none.
Bankverbindung detailsOf(qint32 kunde, const QString& holder, const QString& iban,
                         const QString& bic);

class BankStore
{
public:
    virtual ~BankStore() = default;

    virtual store::Result read(BankRead& read) = 0;
    // Stores a customer's details, or removes them when they are empty,
    // stamped with this moment; a change writes a row of the history with
    // the values before and after and this desk, details as they were write
    // nothing. Refused with detailsRefusal's reason, number 0.
    virtual store::Result write(const Bankverbindung& details) = 0;
    // Records a making of a transfer file under the next number, which
    // making receives.
    virtual store::Result record(Dateierstellung& making) = 0;
    // Takes over another store's bank details, history and makings as they
    // are (ravelon-db copy), in one transaction, into a store that has none
    // of its own; *carried tells whether there was anything to take.
    // Refused with number 0 when this store has some.
    virtual store::Result carry(const BankRead& source, bool* carried) = 0;
};

std::unique_ptr<BankStore> fileBank(const QString& path);
std::unique_ptr<BankStore> serverBank(const QString& uri);
// The store named on the command line: a server's URI or a file.
std::unique_ptr<BankStore> bankAt(const QString& store);
// The store the repository has open.
std::unique_ptr<BankStore> bankOf(const store::CustomerRepository& customers);

} // namespace bank
