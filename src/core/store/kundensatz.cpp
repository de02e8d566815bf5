#include "core/store/kundensatz.h"

#include <QStringList>

#include <array>
#include <type_traits>

namespace kunden {
namespace {

constexpr std::array<ColumnSpec, FieldCount> columns{{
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

bool valid(int c)
{
    return c >= 0 && c < FieldCount;
}

// The definition with the length check of a text column, in the engine's
// function for a text's length.
QString definition(int c, const char* sql, const char* lengthFunction)
{
    QString text = QString::fromLatin1(sql);
    if (columns[c].maxLength > 0)
        text += QStringLiteral(" CHECK (%1(%2) <= %3)")
                    .arg(QLatin1String(lengthFunction), QLatin1String(columns[c].name))
                    .arg(columns[c].maxLength);
    return text;
}

} // namespace

const ColumnSpec& column(int column)
{
    Q_ASSERT(valid(column));
    return columns[size_t(column)];
}

QString columnName(int column)
{
    if (!valid(column))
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
    if (!valid(column))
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
    return valid(column) ? definition(column, columns[column].fileSql, "length") : QString();
}

QString serverColumnDefinition(int column)
{
    return valid(column) ? definition(column, columns[column].serverSql, "char_length") : QString();
}

QString createTableSql(Engine engine, const QStringList& extraLines)
{
    QStringList lines;
    for (int i = 0; i < FieldCount; ++i)
        lines << QStringLiteral("  ") + columnName(i).leftJustified(12) + QLatin1Char(' ') +
                     (engine == Engine::File ? columnDefinition(i) : serverColumnDefinition(i));
    for (const QString& line : extraLines)
        lines << QStringLiteral("  ") + line;
    return QStringLiteral("CREATE TABLE Kunden (\n") + lines.join(QStringLiteral(",\n")) +
           QStringLiteral("\n)");
}

QVariant value(const Kundensatz& record, int column)
{
    return std::visit(
        [&record](auto member) -> QVariant {
            const auto& field = record.*member;
            if constexpr (std::is_same_v<std::decay_t<decltype(field)>, QDate>)
                return field.isValid() ? QVariant(field) : QVariant();
            else
                return QVariant::fromValue(field);
        },
        columns[size_t(column)].field);
}

bool setValue(Kundensatz& record, int column, const QVariant& value)
{
    bool ok = true;
    std::visit(
        [&](auto member) {
            auto& field = record.*member;
            using T = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<T, qint32>) {
                const qint32 v = value.toInt(&ok);
                if (ok)
                    field = v;
            } else if constexpr (std::is_same_v<T, bool>) {
                field = value.toBool();
            } else if constexpr (std::is_same_v<T, QString>) {
                field = value.toString();
            } else if constexpr (std::is_same_v<T, double>) {
                const double v = value.toDouble(&ok);
                if (ok)
                    field = v;
            } else {
                const QDate v = value.isNull() ? QDate() : value.toDate();
                ok = value.isNull() || v.isValid();
                if (ok)
                    field = v;
            }
        },
        columns[size_t(column)].field);
    return ok;
}

bool sameValue(const Kundensatz& a, const Kundensatz& b, int column)
{
    return std::visit(
        [&](auto member) {
            const auto& x = a.*member;
            const auto& y = b.*member;
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, QString>)
                return x.isNull() == y.isNull() && x == y;
            else
                return x == y;
        },
        columns[size_t(column)].field);
}

void copyColumns(const Kundensatz& from, Kundensatz& to, Columns set)
{
    for (int c = 0; c < FieldCount; ++c) {
        if (set.testFlag(ColumnBit(1u << c)))
            std::visit([&](auto member) { to.*member = from.*member; }, columns[size_t(c)].field);
    }
}

} // namespace kunden
