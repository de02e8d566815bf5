// The schema of the store on a server: ravelon-db upgrade brings an older
// table to the current version with its customers as they were, a table
// newer than the program is refused, and ravelon-db check names what fails.
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/storereports.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/server/server.h"
#include "core/store/database.h"

#include <QTest>

class TestServerSchema : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void upgradeBringsOlderTablesUp_data();
    void upgradeBringsOlderTablesUp();
    void newerDatabaseRefused();
    void checkNamesWhatFails_data();
    void checkNamesWhatFails();

private:
    PgServer m_server;
    ServerDatabases m_databases{m_server};
};

void TestServerSchema::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
}

void TestServerSchema::upgradeBringsOlderTablesUp_data()
{
    QTest::addColumn<QString>("setUp"); // on a new table of the current version
    QTest::addColumn<bool>("opensBefore");
    QTest::addColumn<QStringList>("said"); // the last line with %D for the database
    const QStringList functions{"Die Funktionen kunden_version_raise und kunden_notify sind auf "
                                "dem aktuellen Stand."};
    const QString fromFirst = "Die Datenbank %D hat jetzt die Schemaversion 4 (vorher 1).";
    const QString BankTables = "Bankverbindungen, Bankverbindungen_Verlauf, Ueberweisungsdateien";
    const QString BankMade =
        "Die Tabellen der Bankverbindungen (" + BankTables + ") sind angelegt.";
    QTest::newRow("the table of the first version")
        << "DROP TABLE Schemaversion" << true << functions + QStringList{fromFirst};
    QTest::newRow("without row version, a trigger and the index")
        << "DROP TABLE Schemaversion; ALTER TABLE Kunden DROP COLUMN Version; DROP TRIGGER "
           "kunden_notify_delete ON Kunden; DROP INDEX kunden_von"
        << false
        << (QStringList{"Die Spalte Version der Tabelle Kunden ist angelegt."} + functions +
            QStringList{"Der Trigger kunden_notify_delete ist angelegt.",
                        "Der Index kunden_von auf der Spalte Von ist angelegt.", fromFirst});
    QTest::newRow("the second version, without the ledger")
        << "DROP TABLE " + BankTables +
               ", Laeufe, Posten, Auszahlungen, Vorgaben; UPDATE "
               "Schemaversion SET Version = 2"
        << true
        << functions + QStringList{"Die Tabellen des Auszahlungsbuchs (Laeufe, Posten, "
                                   "Auszahlungen, Vorgaben) sind angelegt.",
                                   BankMade,
                                   "Die Datenbank %D hat jetzt die Schemaversion 4 (vorher 2)."};
    QTest::newRow("the third version, without the bank details")
        << "DROP TABLE " + BankTables + "; UPDATE Schemaversion SET Version = 3" << true
        << functions +
               QStringList{BankMade, "Die Datenbank %D hat jetzt die Schemaversion 4 (vorher 3)."};
    // Runs were not told of in the first stores of version 3.
    QTest::newRow("the current version without the runs' trigger")
        << "DROP TRIGGER laeufe_notify ON Laeufe; DROP FUNCTION laeufe_notify()" << true
        << QStringList{"Der Trigger laeufe_notify, der den Arbeitsplätzen neue Läufe meldet, ist "
                       "angelegt.",
                       "Die Datenbank %D hat die Schemaversion 4 und ist jetzt vollständig."};
}

// An older table gets what the current one has, its customers as they were;
// the program then opens it, check finds nothing missing, and a second
// upgrade has nothing to do.
void TestServerSchema::upgradeBringsOlderTablesUp()
{
    QFETCH(QString, setUp);
    QFETCH(bool, opensBefore);
    QFETCH(QStringList, said);
    const QString uri = m_databases.make(true);
    const QString source = env().path("quelle.mdb");
    QVERIFY(store::createStoreFile(source, awkwardCustomers()));
    QCOMPARE(runTool({"copy", source, uri}).exitCode, 0);
    QVERIFY2(m_server.exec(m_databases.last(), setUp), qPrintable(m_server.error()));
    const QString rows = "SELECT ID, Active, Anrede, Vorname, Nachname, KundenNummer, Preis, "
                         "Bemerkung, Am, Von FROM Kunden ORDER BY ID";
    QString before;
    QVERIFY(m_server.psql(m_databases.last(), rows, &before));
    store::OpenResult opened;
    QCOMPARE(bool(server::openServer(uri, opened)), opensBefore);

    const ToolRun r = runTool({"upgrade", uri});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString shown = server::displayName(uri);
    QCOMPARE(r.outText(), said.join('\n').replace("%D", shown) + '\n');
    QString after;
    QVERIFY(m_server.psql(m_databases.last(), rows, &after));
    QCOMPARE(after, before);
    QString version;
    QVERIFY(m_server.psql(m_databases.last(), "SELECT Version FROM Schemaversion", &version));
    QCOMPARE(version.trimmed(), QString("4"));
    QVERIFY2(server::openServer(uri, opened), qPrintable(opened.reason));
    QCOMPARE(reportsOf(uri), reportsOf(source));
    const ToolRun check = runTool({"check", uri});
    QVERIFY2(check.exitCode == 0, qPrintable(check.outText()));

    const ToolRun again = runTool({"upgrade", uri});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.outText(), "Die Datenbank " + shown +
                                  " hat schon die aktuelle Schemaversion 4; es ist nichts zu "
                                  "tun.\n");
}

void TestServerSchema::newerDatabaseRefused()
{
    const QString uri = m_databases.make(true);
    QVERIFY(m_server.exec(m_databases.last(), "UPDATE Schemaversion SET Version = 5"));
    const QString newer = "Die Datenbank " + server::displayName(uri) +
                          " hat die Schemaversion 5; dieses Programm kennt nur die "
                          "Schemaversionen bis 4.";
    store::OpenResult opened;
    QVERIFY(!server::openServer(uri, opened));
    QVERIFY2(opened.reason.startsWith(newer), qPrintable(opened.reason));
    const ToolRun upgrade = runTool({"upgrade", uri});
    QCOMPARE(upgrade.exitCode, 1);
    QVERIFY2(upgrade.err.contains("Sie hat die Schemaversion 5") &&
                 upgrade.err.contains("Es wurde nichts geändert."),
             qPrintable(upgrade.err));
    QString version;
    QVERIFY(m_server.psql(m_databases.last(), "SELECT Version FROM Schemaversion", &version));
    QCOMPARE(version.trimmed(), QString("5"));
}

void TestServerSchema::checkNamesWhatFails_data()
{
    QTest::addColumn<QString>("setUp");  // on a new table of the current version
    QTest::addColumn<QString>("user");   // empty: the superuser
    QTest::addColumn<QString>("failed"); // the line of the failed check; empty: all pass
    QTest::newRow("everything there") << QString() << QString() << QString();
    QTest::newRow("a role with all rights it needs")
        << "GRANT SELECT, INSERT, UPDATE, DELETE ON Kunden TO pruefer; GRANT SELECT, INSERT ON "
           "Laeufe, Posten, Auszahlungen TO pruefer; GRANT SELECT, INSERT, UPDATE ON Vorgaben TO "
           "pruefer"
        << "pruefer" << QString();
    QTest::newRow("a role that may only read")
        << "GRANT SELECT ON Kunden, Laeufe, Posten, Auszahlungen, Vorgaben TO pruefer"
        << "pruefer"
        << "Rechte: FEHLER – Der Rolle dieser Verbindung fehlen die Rechte INSERT auf Kunden, "
           "UPDATE auf Kunden, DELETE auf Kunden, INSERT auf Laeufe, INSERT auf Posten, INSERT "
           "auf Auszahlungen, INSERT auf Vorgaben, UPDATE auf Vorgaben.";
    QTest::newRow("a ledger trigger missing")
        << "DROP TRIGGER posten_append_only ON Posten" << QString()
        << "Auszahlungsbuch: FEHLER – Dem Auszahlungsbuch in der Datenbank %D fehlen die Trigger "
           "posten_append_only; ohne sie ist es nicht vor Änderungen geschützt.";
    QTest::newRow("a ledger table missing")
        << "DROP TABLE Vorgaben" << QString()
        << "Auszahlungsbuch: FEHLER – In der Datenbank %D: Von den Tabellen des "
           "Auszahlungsbuchs (Laeufe, Posten, Auszahlungen, Vorgaben) fehlen 1.";
    QTest::newRow("the runs' trigger missing")
        << "DROP TRIGGER laeufe_notify ON Laeufe" << QString()
        << "Trigger: FEHLER – Der Tabelle Laeufe in der Datenbank %D fehlt der Trigger "
           "laeufe_notify; ohne ihn sehen die Arbeitsplätze die Läufe der anderen erst, wenn sie "
           "das Auszahlungsbuch neu lesen. Mit \"ravelon-db upgrade\" wird die Tabelle auf den "
           "aktuellen Stand gebracht.";
    QTest::newRow("a trigger missing")
        << "DROP TRIGGER kunden_notify_insert ON Kunden" << QString()
        << "Trigger: FEHLER – Der Tabelle Kunden in der Datenbank %D fehlen die Trigger "
           "kunden_notify_insert; ohne sie sehen die Arbeitsplätze die Änderungen der anderen "
           "nicht.";
    QTest::newRow("the first version")
        << "DROP TABLE Schemaversion" << QString()
        << "Schemaversion: FEHLER – 1, die aktuelle ist 4. Mit \"ravelon-db upgrade\" wird die "
           "Tabelle auf den aktuellen Stand gebracht.";
    QTest::newRow("no table")
        << "DROP TABLE Kunden" << QString()
        << "Tabelle Kunden: FEHLER – Es gibt sie nicht; \"ravelon-db create\" legt sie an.";
}

// check prints a line for each check and fails when one does.
void TestServerSchema::checkNamesWhatFails()
{
    QFETCH(QString, setUp);
    QFETCH(QString, user);
    QFETCH(QString, failed);
    QVERIFY(m_server.exec("postgres", "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE "
                                      "rolname = 'pruefer') THEN CREATE ROLE pruefer LOGIN; END "
                                      "IF; END $$"));
    const QString uri = m_databases.make(true);
    if (!setUp.isEmpty())
        QVERIFY2(m_server.exec(m_databases.last(), setUp), qPrintable(m_server.error()));
    const QString address = user.isEmpty() ? uri : m_server.uri(m_databases.last(), user);
    const ToolRun r = runTool({"check", address});
    const QStringList lines = r.outText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(r.exitCode, failed.isEmpty() ? 0 : 1);
    QVERIFY2(lines.value(0) == "Verbindung: in Ordnung – " + server::displayName(uri),
             qPrintable(r.outText()));
    for (const QString& line : lines) {
        if (line.contains("FEHLER"))
            QCOMPARE(line, QString(failed).replace("%D", server::displayName(uri)));
    }
    if (failed.isEmpty())
        QCOMPARE(lines.size(), 7);
    else
        QVERIFY2(r.outText().contains(" FEHLER – "), qPrintable(r.outText()));
}

QTEST_MAIN(TestServerSchema)
#include "tst_serverschema.moc"
