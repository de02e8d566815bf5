#include "gui/payout/banktexts.h"

#include "core/bank/iban.h"
#include "core/bank/transfers.h"
#include "core/numbers/numbertext.h"
#include "core/payout/plan.h"

#include <QDir>

namespace banktext {

QString who(const QString& number, const QString& name)
{
    return QStringList{number.trimmed(), name}.join(QLatin1Char(' ')).simplified();
}

QString noCustomer()
{
    return QStringLiteral("Kein Kunde gewählt");
}

QString unknownNumber(const QString& number)
{
    return QStringLiteral("Einen Kunden mit der Kundennummer %1 gibt es nicht.")
        .arg(number.trimmed());
}

QString ambiguousNumber(const QString& number, int count)
{
    return QStringLiteral("Die Kundennummer %1 haben %2 Kunden. Bitte den Kunden in der Liste "
                          "der Empfänger wählen.")
        .arg(number.trimmed())
        .arg(count);
}

QString stored(const QString& who, const QString& iban)
{
    return QStringLiteral("Die Bankverbindung von %1 ist gespeichert (IBAN %2).")
        .arg(who, bank::maskedIban(iban));
}

QString removeQuestion(const QString& who, const QString& iban)
{
    return QStringLiteral("Soll die Bankverbindung von %1 (IBAN %2) gelöscht werden ?")
        .arg(who, bank::maskedIban(iban));
}

QString removed(const QString& who)
{
    return QStringLiteral("Die Bankverbindung von %1 ist gelöscht.").arg(who);
}

QString nothingStored(const QString& who)
{
    return QStringLiteral("Für %1 ist keine Bankverbindung gespeichert.").arg(who);
}

QString executionPassed(const QDate& execution)
{
    return QStringLiteral("Der Ausführungstag %1 ist schon vorbei. Bitte einen Tag ab heute "
                          "wählen.")
        .arg(numbertext::fromDate(execution));
}

QString ownAccountUnsaved()
{
    return QStringLiteral("Das eigene Konto in den Vorgaben ist geändert, aber noch nicht "
                          "gespeichert. Bitte zuerst die Vorgaben speichern.");
}

QString leftOutQuestion(const bank::TransferPlan& plan)
{
    return bank::leftOutText(plan) +
           QStringLiteral("\n\nSoll die Überweisungsdatei ohne sie erstellt werden ?");
}

QString made(const bank::Dateierstellung& making, const QString& path)
{
    const QString count = making.Anzahl == 1
                              ? QStringLiteral("1 Überweisung")
                              : QStringLiteral("%1 Überweisungen").arg(making.Anzahl);
    return QStringLiteral("Die Überweisungsdatei des Laufs Nr. %1 ist gespeichert: %2, zusammen "
                          "%3 €, auszuführen am %4.\n\n%5")
        .arg(making.Lauf)
        .arg(count, payout::euroText(making.Summe), numbertext::fromDate(making.Ausfuehrung),
             QDir::toNativeSeparators(path));
}

} // namespace banktext
