#include "core/store/sqlrow.h"

#include <QStringList>

namespace sqlrow {
namespace {

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// A column's value as the table stores it: the flag as 0 or 1, the date as
// its ISO text.
QVariant sqlValue(const Kundensatz& k, int column)
{
    switch (kunden::column(column).kind) {
    case kunden::Kind::Key:
    case kunden::Kind::Reference:
        return kunden::fieldOf<qint32>(k, column);
    case kunden::Kind::Flag:
        return kunden::fieldOf<bool>(k, column) ? 1 : 0;
    case kunden::Kind::Text: {
        const QString& text = kunden::fieldOf<QString>(k, column);
        return text.isNull() ? nullText() : QVariant(text);
    }
    case kunden::Kind::Number:
        return kunden::fieldOf<double>(k, column);
    case kunden::Kind::Date: {
        const QDate& date = kunden::fieldOf<QDate>(k, column);
        return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : nullText();
    }
    }
    return QVariant();
}

} // namespace

QVariantList values(const Kundensatz& k)
{
    QVariantList list;
    list.reserve(kunden::FieldCount);
    for (int column = 0; column < kunden::FieldCount; ++column)
        list.append(sqlValue(k, column));
    return list;
}

QString selectAllSql()
{
    return QStringLiteral("SELECT ") + kunden::columnNames(u", ") +
           QStringLiteral(" FROM Kunden ORDER BY ID");
}

QString insertSql()
{
    QStringList placeholders;
    for (int i = 0; i < kunden::FieldCount; ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("INSERT INTO Kunden (") + kunden::columnNames(u", ") +
           QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

} // namespace sqlrow
