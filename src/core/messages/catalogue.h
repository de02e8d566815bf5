#pragma once

#include <QString>
#include <QStringList>

// The texts that more than one place shows, each written once here. File and
// folder names are passed in as they are shown (native separators); the
// reasons are German sentences of their own.
namespace messages::text {

// Files and folders

inline QString fileExists(const QString& file)
{
    return QStringLiteral("Die Datei %1 gibt es schon; sie wird nicht überschrieben.").arg(file);
}

inline QString fileMissing(const QString& file)
{
    return QStringLiteral("Die Datei %1 gibt es nicht.").arg(file);
}

inline QString folderMissing(const QString& folder)
{
    return QStringLiteral("Den Ordner %1 gibt es nicht.").arg(folder);
}

inline QString cannotCreate(const QString& file, const QString& reason)
{
    return QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(file, reason);
}

inline QString cannotRead(const QString& file, const QString& reason)
{
    return QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(file, reason);
}

// The store

// A write the engine refused, with the engine's error number.
inline QString writeError(const QString& number)
{
    return QStringLiteral("Fehler beim Datenbank schreiben ! Fehlernummer: ") + number;
}

// The same with the engine's German reason below it.
inline QString writeError(const QString& number, const QString& reason)
{
    return reason.isEmpty() ? writeError(number)
                            : writeError(number) + QStringLiteral("\n\n") + reason;
}

inline QString notOpen()
{
    return QStringLiteral("Die Datenbank ist nicht geöffnet.");
}

inline QString noCurrentRecord()
{
    return QStringLiteral("Kein aktueller Datensatz.");
}

inline QString noSuchField()
{
    return QStringLiteral("Element in dieser Auflistung nicht gefunden.");
}

inline QString noEdit()
{
    return QStringLiteral("Aktualisieren ohne AddNew oder Edit.");
}

// An update or delete of a customer whose row another program changed or
// deleted since it was read.
inline QString changedMeanwhile()
{
    return QStringLiteral("Der Kunde wurde inzwischen von einem anderen Programm geändert oder "
                          "gelöscht. Es wurde nichts gespeichert; die Listen werden neu "
                          "eingelesen.");
}

// A save or delete refused because another desk or program changed fields
// of the customer since he was shown: each field's name with the value it
// holds now and, for a save, the value typed (typed is empty for a delete).
inline QString fieldsChangedMeanwhile(const QStringList& fields, const QStringList& now,
                                      const QStringList& typed)
{
    const auto quoted = [](const QString& value) {
        return value.isEmpty() ? QStringLiteral("leer")
                               : QStringLiteral("„") + value + QStringLiteral("“");
    };
    QStringList changes;
    for (qsizetype i = 0; i < fields.size() && i < now.size(); ++i) {
        QString change = fields[i] + QStringLiteral(" ist jetzt ") + quoted(now[i]);
        if (i < typed.size())
            change += QStringLiteral(", eingegeben war ") + quoted(typed[i]);
        changes << change;
    }
    return QStringLiteral("Der Kunde wurde inzwischen an einem anderen Arbeitsplatz oder von "
                          "einem anderen Programm geändert: ") +
           changes.join(QStringLiteral("; ")) +
           (typed.isEmpty() ? QStringLiteral(". Es wurde nichts gelöscht.")
                            : QStringLiteral(". Es wurde nichts gespeichert."));
}

inline QString idNotInteger()
{
    return QStringLiteral("Die Spalte ID enthält keine ganze Zahl.");
}

// An ID the store cannot hold, one it met before in ascending order, and a
// Von that cannot be an ID: what refuses a table when it is read.
inline QString idOutOfRange(qint64 id, qint64 highest)
{
    return QStringLiteral("Die Spalte ID enthält den Wert %1 außerhalb von 1 bis %2.")
        .arg(id)
        .arg(highest);
}

inline QString idTwice(qint64 id)
{
    return QStringLiteral("Die Spalte ID enthält den Wert %1 mehrfach.").arg(id);
}

inline QString vonNoId(qint64 von)
{
    return QStringLiteral("Die Spalte Von enthält den Wert %1, der keine ID sein kann.").arg(von);
}

// Values and output

// A yes/no value as the reports spell it.
inline QString yesNo(bool value)
{
    return value ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

inline QString invalidRates(const QString& rates)
{
    return QStringLiteral("Ungültige Sätze: ") + rates;
}

inline QString outputNotWritable()
{
    return QStringLiteral("Die Ausgabe kann nicht geschrieben werden.");
}

// Customers

// "Kunde neu anlegen" when the largest ID is taken already.
inline QString noIdLeft(qint64 largestId)
{
    return QStringLiteral("Es kann kein weiterer Kunde angelegt werden: Die höchste Interne ID "
                          "(%1) ist bereits vergeben.")
        .arg(largestId);
}

// The recruiter rules: a customer with recruits keeps his recruiter (none
// included), and nobody recruits himself. The server's trigger gives the
// same reasons.
inline QString cannotReassign()
{
    return QStringLiteral(
        "Kunde kann nicht neu zugeordnet werden ! Er hat bereits Kunden geworben ...");
}

inline QString selfRecruit()
{
    return QStringLiteral("Kunde kann sich nicht selber werben !");
}

// A price beyond bounds::MaxPrice either way, the bound as the user writes it.
inline QString priceOutOfRange(const QString& limit)
{
    return QStringLiteral("Ungültiger Preis ! Der Preis muss zwischen -%1 € und %1 € liegen.")
        .arg(limit);
}

// A rate below 0 or beyond bounds::MaxRate.
inline QString rateOutOfRange(const QString& limit)
{
    return QStringLiteral("Ungültiger Rabatt ! Ein Rabatt muss zwischen 0 % und %1 % liegen.")
        .arg(limit);
}

// The settings store

// A write to the settings file failed; nothing of it was kept.
inline QString settingsNotStored(const QString& file, const QString& reason)
{
    return QStringLiteral("Die Einstellungen können nicht in der Datei %1 gespeichert werden: %2")
        .arg(file, reason);
}

// The settings file is there but is no regular file (kind: "eine benannte
// Pipe", "ein Ordner", ...); it is not opened for the whole run.
inline QString settingsNotAFile(const QString& file, const QString& kind)
{
    return QStringLiteral("Die Einstellungsdatei %1 ist %2, keine gewöhnliche Datei, und wird "
                          "nicht geöffnet. Es gelten die Standardrabatte; Einstellungen werden "
                          "nicht gespeichert.")
        .arg(file, kind);
}

} // namespace messages::text
