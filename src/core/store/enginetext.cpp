#include "core/store/enginetext.h"

#include <QSqlError>

namespace store {

QString germanEngineText(int code, const QString& engineText)
{
    switch (code & 0xff) {
    case 5:
    case 6:
        return QStringLiteral("Die Datenbank ist von einem anderen Programm gesperrt.");
    case 8:
        return QStringLiteral("Die Datenbank ist schreibgeschützt.");
    case 10:
        return QStringLiteral("Ein-/Ausgabefehler beim Zugriff auf die Datei.");
    case 11:
        return QStringLiteral("Die Datenbankdatei ist beschädigt.");
    case 13:
        return QStringLiteral("Der Datenträger ist voll.");
    case 14:
        return QStringLiteral("Die Datei oder ihr Journal kann nicht geöffnet werden.");
    case 19:
        return QStringLiteral("Ein Wert verletzt eine Regel der Tabelle Kunden.");
    case 26:
        return QStringLiteral("Die Datei ist keine gültige SQLite-Datenbank.");
    default:
        break;
    }
    return engineText.isEmpty() ? QStringLiteral("Unbekannter Datenbankfehler.") : engineText;
}

QString germanEngineText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return germanEngineText(error.nativeErrorCode().toInt(), text);
}

} // namespace store
