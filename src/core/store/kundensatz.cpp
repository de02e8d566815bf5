#include "core/store/kundensatz.h"

#include <array>

namespace kunden {
namespace {

struct ColumnInfo
{
    const char* name;
    int maxLength;
};

constexpr std::array<ColumnInfo, FieldCount> columns{{
    {"ID", 0},
    {"Active", 0},
    {"Anrede", 10},
    {"Vorname", 20},
    {"Nachname", 20},
    {"KundenNummer", 20},
    {"Preis", 0},
    {"Bemerkung", 40},
    {"Am", 0},
    {"Von", 0},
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

} // namespace kunden
