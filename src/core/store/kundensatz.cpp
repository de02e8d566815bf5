#include "core/store/kundensatz.h"

#include <array>

namespace kunden {
namespace {

struct ColumnInfo
{
    const char* name;
    int maxLength;   // text columns: checked by the table as well
    const char* sql; // the column's type and constraints, but for the length check
};

constexpr std::array<ColumnInfo, FieldCount> columns{{
    {"ID", 0, "INTEGER PRIMARY KEY CHECK (ID >= 1)"},
    {"Active", 0, "INTEGER NOT NULL DEFAULT 1 CHECK (Active IN (0, 1))"},
    {"Anrede", 10, "TEXT"},
    {"Vorname", 20, "TEXT"},
    {"Nachname", 20, "TEXT"},
    {"KundenNummer", 20, "TEXT"},
    {"Preis", 0, "REAL NOT NULL DEFAULT 0 CHECK (typeof(Preis) IN ('integer', 'real'))"},
    {"Bemerkung", 40, "TEXT"},
    {"Am", 0, "TEXT CHECK (Am IS NULL OR Am IS date(Am))"},
    {"Von", 0, "INTEGER NOT NULL DEFAULT 0"},
}};

} // namespace

QString columnName(int column)
{
    if (column < 0 || column >= FieldCount)
        return QString();
    return QString::fromLatin1(columns[column].name);
}

int columnOf(const QString& name)
{
    for (int i = 0; i < FieldCount; ++i) {
        if (name.compare(QLatin1String(columns[i].name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int maxLength(int column)
{
    if (column < 0 || column >= FieldCount)
        return 0;
    return columns[column].maxLength;
}

QString columnNames(QStringView separator, QStringView suffix)
{
    QString names;
    for (int i = 0; i < FieldCount; ++i) {
        if (i > 0)
            names += separator;
        names += QLatin1String(columns[i].name);
        names += suffix;
    }
    return names;
}

QString columnDefinition(int column)
{
    if (column < 0 || column >= FieldCount)
        return QString();
    QString definition = QString::fromLatin1(columns[column].sql);
    if (columns[column].maxLength > 0)
        definition += QStringLiteral(" CHECK (length(%1) <= %2)")
                          .arg(QLatin1String(columns[column].name))
                          .arg(columns[column].maxLength);
    return definition;
}

} // namespace kunden
