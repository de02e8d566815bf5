#pragma once

#include <QDate>
#include <QFlags>
#include <QString>
#include <QStringView>
#include <QTypeInfo>
#include <QVariant>
#include <QtGlobal>

#include <array>
#include <variant>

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

// A set of columns, one bit per position.
enum ColumnBit : quint16
{
};
Q_DECLARE_FLAGS(Columns, ColumnBit)
Q_DECLARE_OPERATORS_FOR_FLAGS(Columns)

// The set of one column.
constexpr Columns flagOf(int column)
{
    return Columns::fromInt(quint16(1u << column));
}
// Whether a set holds a column.
constexpr bool contains(Columns set, int column)
{
    return (set & flagOf(column)).toInt() != 0;
}
// Every column of a record.
inline constexpr Columns AllColumns = Columns::fromInt(quint16((1u << FieldCount) - 1));

// What a column holds, which decides how it is read, written, compared and
// checked.
enum class Kind
{
    Key,      // the whole-number ID, the table's key
    Flag,     // 0 or 1
    Text,     // a text of at most maxLength characters, or NULL
    Number,   // a real number
    Date,     // a date, or NULL
    Reference // the whole-number ID of another record, 0 for none
};

// The member of Kundensatz a column reads and writes.
using Field = std::variant<qint32 Kundensatz::*, bool Kundensatz::*, QString Kundensatz::*,
                           double Kundensatz::*, QDate Kundensatz::*>;

// One column of Kunden: everything the schema, the readers, the writers and
// the checks know of it. Adding a column is one row of the table plus what
// the column means.
struct ColumnSpec
{
    const char* name;
    Kind kind;
    int maxLength;         // text columns: checked by the table as well
    const char* fileSql;   // the file's type and constraints, but for the length check
    const char* serverSql; // the server's, likewise
    Field field;
    // A text that many rows share (salutations, names): read into one copy
    // that the rows share.
    bool repeats;
};

namespace detail {

inline constexpr std::array<ColumnSpec, FieldCount> columns{{
    {"ID", Kind::Key, 0, "INTEGER PRIMARY KEY CHECK (ID >= 1)",
     "integer PRIMARY KEY CHECK (ID >= 1)", &Kundensatz::ID, false},
    {"Active", Kind::Flag, 0, "INTEGER NOT NULL DEFAULT 1 CHECK (Active IN (0, 1))",
     "integer NOT NULL DEFAULT 1 CHECK (Active IN (0, 1))", &Kundensatz::Active, false},
    {"Anrede", Kind::Text, 10, "TEXT", "text", &Kundensatz::Anrede, true},
    {"Vorname", Kind::Text, 20, "TEXT", "text", &Kundensatz::Vorname, true},
    {"Nachname", Kind::Text, 20, "TEXT", "text", &Kundensatz::Nachname, true},
    {"KundenNummer", Kind::Text, 20, "TEXT", "text", &Kundensatz::KundenNummer, false},
    {"Preis", Kind::Number, 0,
     "REAL NOT NULL DEFAULT 0 CHECK (typeof(Preis) IN ('integer', 'real'))",
     "double precision NOT NULL DEFAULT 0", &Kundensatz::Preis, false},
    {"Bemerkung", Kind::Text, 40, "TEXT", "text", &Kundensatz::Bemerkung, true},
    {"Am", Kind::Date, 0, "TEXT CHECK (Am IS NULL OR Am IS date(Am))", "date", &Kundensatz::Am,
     false},
    {"Von", Kind::Reference, 0, "INTEGER NOT NULL DEFAULT 0", "integer NOT NULL DEFAULT 0",
     &Kundensatz::Von, false},
}};

} // namespace detail

// The column of a position (0 to FieldCount - 1). In the header, so that
// the readers' loops over a million rows look it up without a call.
constexpr const ColumnSpec& column(int c)
{
    Q_ASSERT(c >= 0 && c < FieldCount);
    return detail::columns[size_t(c)];
}

// The field of a column in a record, as the type the column's kind holds it
// in (qint32 for Key and Reference, bool for Flag, QString for Text, double
// for Number, QDate for Date).
template <typename T> T& fieldOf(Kundensatz& record, int c)
{
    return record.*std::get<T Kundensatz::*>(column(c).field);
}
template <typename T> const T& fieldOf(const Kundensatz& record, int c)
{
    return record.*std::get<T Kundensatz::*>(column(c).field);
}

// The column name of a position, as the table spells it.
QString columnName(int column);
// The position of a column name, matched without regard to case; -1 if none.
int columnOf(const QString& name);
// The longest text a text column holds, 0 for columns that are not texts.
constexpr int maxLength(int c)
{
    return c >= 0 && c < FieldCount ? detail::columns[size_t(c)].maxLength : 0;
}
// Every column name in position order, each followed by suffix, joined by
// separator: columnNames(u", ") for SQL, columnNames(u";") for a CSV header,
// columnNames(u", ", u" = ?") for an UPDATE.
QString columnNames(QStringView separator, QStringView suffix = {});
// The column's type and constraints as the file's table declares them.
QString columnDefinition(int column);
// The same on the server.
QString serverColumnDefinition(int column);

// Where the table is kept; its schema text differs in the types.
enum class Engine
{
    File,
    Server
};
// CREATE TABLE Kunden with every column, one per line, and these lines of
// the engine's own after them.
QString createTableSql(Engine engine, const QStringList& extraLines = {});

// A record's field as a value: texts as they are (a null text stays null),
// Am null when no date is stored.
QVariant value(const Kundensatz& record, int column);
// Writes a value into a record's field; false, with the field as it was,
// when the value does not convert to the column's kind.
bool setValue(Kundensatz& record, int column, const QVariant& value);
// Whether two records hold the same value in a column; a null text and an
// empty one differ.
bool sameValue(const Kundensatz& a, const Kundensatz& b, int column);
// Copies these columns' fields from one record into another.
void copyColumns(const Kundensatz& from, Kundensatz& to, Columns columns);

} // namespace kunden
