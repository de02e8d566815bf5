#pragma once

#include "core/import/jetreader.h"
#include "core/store/kundensatz.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Brings the table Kunden of an old file into the store's form: the mapping
// by column name, the refusals of what cannot be stored, and the check report.
namespace import {

struct Mapped
{
    QVector<Kundensatz> customers; // in ascending ID
    // One German line per problem; when not empty nothing may be written.
    QStringList problems;
    // Columns of the old table that the store has no place for.
    QStringList ignoredColumns;
};

// Maps the rows of an old Kunden table. The columns are found by name without
// regard to case, whatever their order.
Mapped mapKunden(const jet::Table& table);

// What the check report lists. Nothing here stops an import.
struct Findings
{
    int total = 0;
    int active = 0;
    int inactive = 0;
    QVector<qint32> unknownRecruiter; // Von names no existing ID
    QVector<qint32> ownRecruiter;     // Von equals the customer's own ID
    // Recruiting circles of two or more customers, each starting at its
    // lowest ID and following Von.
    QVector<QVector<qint32>> circles;
    QVector<qint32> oddPrices; // Preis not whole cents
};

// customers in ascending ID.
Findings check(const QVector<Kundensatz>& customers);
// The report as the user reads it, German, one finding a line.
QString reportText(const QVector<Kundensatz>& customers, const Findings& findings,
                   const QStringList& ignoredColumns = {});
// True when the price has more than two decimals as the program shows it.
bool isOddPrice(double preis);

} // namespace import
