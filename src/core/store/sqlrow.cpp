#include "core/store/sqlrow.h"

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

QString insertSql()
{
    return QStringLiteral("INSERT INTO Kunden (ID, Active, Anrede, Vorname, Nachname, "
                          "KundenNummer, Preis, Bemerkung, Am, Von) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

} // namespace sqlrow
