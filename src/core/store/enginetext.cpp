#include "core/store/enginetext.h"

#include <QSqlError>

#include <sqlite3.h>

namespace store {

QString germanEngineText(int code, const QString& engineText)
{
    // Extended codes where the primary one would mislead.
    switch (code) {
    case SQLITE_READONLY_DBMOVED:
        return QStringLiteral("Die Datenbankdatei wurde gelöscht, umbenannt oder verschoben.");
    case SQLITE_READONLY_DIRECTORY:
        return QStringLiteral("Der Ordner der Datenbank ist schreibgeschützt.");
    case SQLITE_CANTOPEN_ISDIR:
        return QStringLiteral("Die Datenbank ist ein Ordner, keine Datei.");
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_ERROR:
        return QStringLiteral("Die Datenbank kann die Anweisung nicht ausführen.");
    case SQLITE_INTERNAL:
        return QStringLiteral("Interner Fehler der Datenbank.");
    case SQLITE_PERM:
        return QStringLiteral("Der Zugriff auf die Datenbank ist nicht erlaubt.");
    case SQLITE_ABORT:
        return QStringLiteral("Der Vorgang wurde abgebrochen.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Die Datenbank ist von einem anderen Programm gesperrt.");
    case SQLITE_NOMEM:
        return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    case SQLITE_READONLY:
        return QStringLiteral("Die Datenbank ist schreibgeschützt.");
    case SQLITE_INTERRUPT:
        return QStringLiteral("Der Vorgang wurde unterbrochen.");
    case SQLITE_IOERR:
        return QStringLiteral("Ein-/Ausgabefehler beim Zugriff auf die Datei.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Die Datenbankdatei ist beschädigt.");
    case SQLITE_NOTFOUND:
        return QStringLiteral("Ein Teil der Datenbank wurde nicht gefunden.");
    case SQLITE_FULL:
        return QStringLiteral("Der Datenträger ist voll.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Die Datei oder ihr Journal kann nicht geöffnet werden.");
    case SQLITE_PROTOCOL:
        return QStringLiteral("Die Sperren der Datei sind gestört.");
    case SQLITE_SCHEMA:
        return QStringLiteral("Der Aufbau der Datenbank hat sich während des Zugriffs geändert.");
    case SQLITE_TOOBIG:
        return QStringLiteral("Ein Wert ist zu groß für die Datenbank.");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Ein Wert verletzt eine Regel der Tabelle Kunden.");
    case SQLITE_MISMATCH:
        return QStringLiteral("Ein Wert hat den falschen Datentyp.");
    case SQLITE_MISUSE:
        return QStringLiteral("Die Datenbank wurde falsch angesprochen.");
    case SQLITE_NOLFS:
        return QStringLiteral("Das System kann so große Dateien nicht verwalten.");
    case SQLITE_AUTH:
        return QStringLiteral("Der Zugriff auf die Datenbank wurde nicht genehmigt.");
    case SQLITE_RANGE:
        return QStringLiteral("Ein Parameter liegt außerhalb des gültigen Bereichs.");
    case SQLITE_NOTADB:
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

bool isLockError(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) &&
        !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

} // namespace store
