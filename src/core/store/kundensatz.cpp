#include "core/store/kundensatz.h"

#include <QStringList>

#include <type_traits>

namespace kunden {
namespace {

using detail::columns;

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
