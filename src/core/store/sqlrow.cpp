#include "core/store/sqlrow.h"

#include <QStringList>

namespace sqlrow {
namespace {

QVariant textValue(const QString& s)
{
    return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

} // namespace

QVariantList values(const Kundensatz& k)
{
    return {k.ID,
            k.Active ? 1 : 0,
            textValue(k.Anrede),
            textValue(k.Vorname),
            textValue(k.Nachname),
            textValue(k.KundenNummer),
            k.Preis,
            textValue(k.Bemerkung),
            k.Am.isValid() ? QVariant(k.Am.toString(Qt::ISODate))
                           : QVariant(QMetaType::fromType<QString>()),
            k.Von};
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
