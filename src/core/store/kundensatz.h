#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTypeInfo>
#include <QtGlobal>

// One row of the table Kunden. Column positions 0 to 9 follow the member order.
struct Kundensatz
{
    qint32 ID = 0;
    bool Active = true;
    QString Anrede;
    QString Vorname;
    QString Nachname;
    QString KundenNummer;
    double Preis = 0.0;
    QString Bemerkung;
    QDate Am; // invalid: no date stored
    qint32 Von = 0;
    // The server's version of the row, raised by every change there; 0 on the file.
    qint32 rowVersion = 0;
};
// Its members may move in memory as bytes, so a table of a million records
// grows and takes a new row in the middle by moving memory, not records.
Q_DECLARE_TYPEINFO(Kundensatz, Q_RELOCATABLE_TYPE);

namespace kunden {

inline constexpr int FieldCount = 10;
enum Column
{
    ID = 0,
    Active,
    Anrede,
    Vorname,
    Nachname,
    KundenNummer,
    Preis,
    Bemerkung,
    Am,
    Von
};

// The column name of a position, as the table spells it.
QString columnName(int column);
// The position of a column name, matched without regard to case; -1 if none.
int columnOf(const QString& name);
// The longest text a text column holds, 0 for columns that are not texts.
int maxLength(int column);
// Every column name in position order, each followed by suffix, joined by
// separator: columnNames(u", ") for SQL, columnNames(u";") for a CSV header,
// columnNames(u", ", u" = ?") for an UPDATE.
QString columnNames(QStringView separator, QStringView suffix = {});
// The column's type and constraints as the table declares them.
QString columnDefinition(int column);

} // namespace kunden
