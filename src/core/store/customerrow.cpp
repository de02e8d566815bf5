#include "core/store/customerrow.h"

#include "core/store/fieldaccess.h"

QString customerRow(const Kundensatz& k)
{
    const QString nummer = k.Active ? k.KundenNummer : QString();
    QString row;
    row.reserve(48);
    row += nummer;
    row += GetSpaces(nummer, 10);
    row += k.Vorname;
    row += GetSpaces(k.Vorname, 13);
    row += k.Nachname;
    row += GetSpaces(k.Nachname, 20);
    return row;
}
