#include "support/files.h"
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/rawconnection.h"
#include "support/storereports.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/payout/ledgerstore.h"
#include "core/rates/rates.h"
#include "core/server/server.h"
#include "core/store/database.h"

#include <QFile>
#include <QTest>

#include <algorithm>

class TestDbServer : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copyKeepsEveryCustomer_data();
    void copyKeepsEveryCustomer();
    void copyRefuses_data();
    void copyRefuses();
    void structureOnServerIsTheFilesReport_data();
    void structureOnServerIsTheFilesReport();
    void createAndDemoOnServer();
    void fileCommandsOnServerNameTheWay_data();
    void fileCommandsOnServerNameTheWay();
    void deskRoleOfTheReadme();

private:
    PgServer m_server;
    ServerDatabases m_databases{m_server};
};

void TestDbServer::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
}

void TestDbServer::copyKeepsEveryCustomer_data()
{
    // Each store of the chain is copied from the one before it, the first
    // from the file of awkward customers; "S" is a new server database, "F"
    // a file that is not there yet, "E" an empty store file.
    QTest::addColumn<QString>("chain");
    QTest::newRow("file to server to file") << "SF";
    QTest::newRow("into an empty file, then to the server") << "ES";
    QTest::newRow("server to server") << "SS";
}

void TestDbServer::copyKeepsEveryCustomer()
{
    QFETCH(QString, chain);
    const QString source = env().path("quelle.mdb");
    const store::Result made = store::createStoreFile(source, awkwardCustomers());
    QVERIFY2(made, qPrintable(made.error.description));
    const QByteArrayList expected = reportsOf(source);
    for (const QByteArray& report : expected)
        QVERIFY2(!report.startsWith("failed"), report.constData());

    QString from = source;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QString to = env().path(QStringLiteral("kopie%1.mdb").arg(i));
        if (chain[i] == 'S')
            to = m_databases.make(true);
        else if (chain[i] == 'E')
            QVERIFY(store::createStoreFile(to));
        QVERIFY(!to.isEmpty());
        const ToolRun r = runTool({"copy", from, to});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.outText(), QStringLiteral("6 Kunden kopiert.\n"));
        const QByteArrayList reports = reportsOf(to);
        for (qsizetype n = 0; n < expected.size(); ++n)
            QCOMPARE(reports[n], expected[n]);
        from = to;
    }
    // The server's table is the one psql sees as typed.
    if (chain.contains('S')) {
        QString rows;
        QVERIFY(m_server.psql(m_databases.last(), "SELECT ID, Vorname FROM Kunden WHERE Von = 4",
                              &rows));
        QCOMPARE(rows.trimmed(), QStringLiteral("5|Änne"));
    }
}

void TestDbServer::copyRefuses_data()
{
    // source, target: "file" the awkward customers' file, "filled" a file
    // or server that holds customers, "damaged" a file with a broken page,
    // "server" an empty server table, "bare" a database without it, "new"
    // a file that is not there.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("server that holds customers")
        << "file"
        << "filled server"
        << "gibt es schon Kunden. copy schreibt nur in einen leeren Kundenbestand. Es wurde "
           "nichts kopiert.";
    QTest::newRow("file that holds customers")
        << "file"
        << "filled file"
        << "In der Datei %T gibt es schon Kunden. copy schreibt nur in einen leeren "
           "Kundenbestand. Es wurde nichts kopiert.";
    QTest::newRow("damaged source") << "damaged"
                                    << "new"
                                    << "Die Datei %S ist kein brauchbarer Kundenbestand: ";
    QTest::newRow("damaged source to the server") << "damaged"
                                                  << "server"
                                                  << "Die Datei %S ist kein brauchbarer "
                                                     "Kundenbestand: ";
    QTest::newRow("database without the table")
        << "file"
        << "bare"
        << "gibt es keine Tabelle Kunden.\nravelon-db: Die Tabelle Kunden legt \"ravelon-db "
           "create URI\" an, mit demselben URI. Es wurde nichts kopiert.\n";
}

void TestDbServer::copyRefuses()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, message);
    const QString file = env().path("quelle.mdb");
    QVERIFY(store::createStoreFile(file, awkwardCustomers()));
    const auto storeOf = [&](const QString& kind) -> QString {
        if (kind == "file")
            return file;
        if (kind == "new")
            return env().path("neu.mdb");
        if (kind == "filled file") {
            const QString path = env().path("voll.mdb");
            return store::createStoreFile(path, {customer(7, "Eva", "Else")}) ? path : QString();
        }
        if (kind == "damaged") {
            const QString path = env().path("kaputt.mdb");
            QByteArray bytes = fileContents(file);
            // A page past the header, overwritten: SQLite's check finds it.
            for (qsizetype i = 4096; i < bytes.size(); ++i)
                bytes[i] = char(0x5A);
            return writeFile(path, bytes) ? path : QString();
        }
        const QString uri = m_databases.make(kind != "bare");
        if (kind == "filled server" && runTool({"copy", file, uri}).exitCode != 0)
            return QString();
        return uri;
    };
    const QString from = storeOf(source);
    const QString to = storeOf(target);
    QVERIFY(!from.isEmpty() && !to.isEmpty());
    const bool targetIsFile = !to.startsWith("postgresql:");
    const QByteArray before = targetIsFile ? fileContents(to) : QByteArray();
    const QByteArrayList reportsBefore = targetIsFile ? QByteArrayList() : reportsOf(to);

    const ToolRun r = runTool({"copy", from, to});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    message.replace("%S", from).replace("%T", to);
    QVERIFY2(r.err.startsWith("ravelon-db: ") && r.err.contains(message), qPrintable(r.err));
    if (targetIsFile)
        QCOMPARE(fileContents(to), before);
    else
        QCOMPARE(reportsOf(to), reportsBefore);
    QCOMPARE(QFile::exists(env().path("neu.mdb")), false);
}

void TestDbServer::structureOnServerIsTheFilesReport_data()
{
    QTest::addColumn<qint32>("id");
    QTest::newRow("five lines, one inactive") << 1;
    QTest::newRow("an inactive customer") << 3;
    QTest::newRow("no recruits") << 8;
    QTest::newRow("on a circle of two") << 20;
    QTest::newRow("his own recruiter") << 30;
    QTest::newRow("unknown ID") << 999;
}

// The server reads one customer's downline through its index on Von; the
// report is the one the file gives of the whole table, byte for byte, and so
// are its refusals.
void TestDbServer::structureOnServerIsTheFilesReport()
{
    QFETCH(qint32, id);
    // 1 recruits 2 and 3 (inactive); the line below 2 goes five deep, one
    // more than the report shows. 20 and 21 recruit each other, as an old
    // file may hold, and 21 also recruits 22; 30 recruited himself.
    QVector<Kundensatz> customers{
        customer(1, "Anna", "Adler", 0, 100.0),          customer(2, "Bernd", "Berg", 1, 200.0),
        customer(3, "Carla", "Christ", 1, 300.0, false), customer(8, "Hugo", "Hahn", 0, 80.0),
        customer(20, "Tina", "Tor", 21, 20.0),           customer(21, "Udo", "Ufer", 20, 21.0),
        customer(22, "Vera", "Vogt", 21, 22.0),          customer(30, "Selma", "Selbst", 30, 30.0)};
    for (qint32 below = 4; below <= 7; ++below)
        customers << customer(below, QStringLiteral("Kunde%1").arg(below), "Tief",
                              below == 4 ? 2 : below - 1, 10.0 * below);
    std::sort(customers.begin(), customers.end(),
              [](const Kundensatz& a, const Kundensatz& b) { return a.ID < b.ID; });
    const QString file = env().path("quelle.mdb");
    const store::Result made = store::createStoreFile(file, customers);
    QVERIFY2(made, qPrintable(made.error.description));
    const QString uri = m_databases.make(true);
    QVERIFY(!uri.isEmpty());
    const ToolRun copied = runTool({"copy", file, uri});
    QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));

    const auto report = [id](const QString& store) {
        const ToolRun r =
            runTool({"structure", store, QString::number(id), "--rates", "7;4;3;2,5"});
        return QStringLiteral("%1\n%2%3").arg(r.exitCode).arg(r.outText(), r.err);
    };
    const QString fromFile = report(file);
    QCOMPARE(fromFile.startsWith(u'0'), id != 999);
    QCOMPARE(report(uri), fromFile);
}

void TestDbServer::createAndDemoOnServer()
{
    QVERIFY(env().createDemo());
    const QString file = env().dbPath();
    const QString uri = m_databases.make(false);
    QVERIFY(!uri.isEmpty());

    // create makes the table once; it is empty, and so is its overview.
    const ToolRun created = runTool({"create", uri});
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    QCOMPARE(created.outText(),
             QStringLiteral("Die Tabelle Kunden ist in der Datenbank %1 angelegt "
                            "(Schemaversion 4).\n")
                 .arg(server::displayName(uri)));
    const ToolRun again = runTool({"create", uri});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains("gibt es schon eine Tabelle Kunden"), qPrintable(again.err));
    const QString empty = env().path("leer.mdb");
    QVERIFY(store::createStoreFile(empty));
    QCOMPARE(reportsOf(uri).first(), reportsOf(empty).first());

    // demo fills the empty table as the file's demo does, and only once.
    const ToolRun demo = runTool({"demo", uri});
    QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    const QByteArrayList fileReports = reportsOf(file);
    QCOMPARE(reportsOf(uri), fileReports);
    const ToolRun refused = runTool({"demo", uri});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("gibt es schon Kunden"), qPrintable(refused.err));

    // A database without the table gets it from demo.
    const QString bare = m_databases.make(false);
    QCOMPARE(runTool({"demo", bare}).exitCode, 0);
    QCOMPARE(reportsOf(bare), fileReports);

    // backup of a server is a new file with its customers, as copy makes it.
    const QString kopie = env().path("sicherung.mdb");
    const ToolRun backup = runTool({"backup", uri, kopie});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
    QCOMPARE(backup.out, QByteArray());
    QCOMPARE(reportsOf(kopie), fileReports);
    QCOMPARE(runTool({"backup", uri, kopie}).exitCode, 1);
}

void TestDbServer::fileCommandsOnServerNameTheWay_data()
{
    // %U is a URI with a user and password, %X one of a server that is not
    // there, %F the demonstration file, %D a file of the test folder.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("import from a server") << QStringList{"import", "%U", "%Dneu.mdb"}
                                          << "import liest eine alte Jet-Datei, keinen Server";
    QTest::newRow("import onto a server")
        << QStringList{"import", "%Dalt.mdb", "%U"} << "\"ravelon-db copy NEU URI\"";
    QTest::newRow("restore onto a server")
        << QStringList{"restore", "%F", "%U"} << "\"ravelon-db copy KOPIE URI\"";
    QTest::newRow("restore from a server")
        << QStringList{"restore", "%U", "%F"} << "\"ravelon-db copy URI NEU\"";
    QTest::newRow("backups of a server") << QStringList{"backups", "%U"} << "pg_dump";
    QTest::newRow("backup onto a server")
        << QStringList{"backup", "%F", "%U"} << "\"ravelon-db copy DATEI URI\"";
    QTest::newRow("overview of a server that is not there")
        << QStringList{"overview", "%X"} << "Der Server /";
    QTest::newRow("copy to a server that is not there")
        << QStringList{"copy", "%F", "%X"} << "ist nicht erreichbar";
    QTest::newRow("a password in the URI")
        << QStringList{"overview", "%U"} << "Die Serveradresse enthält ein Passwort.";
}

void TestDbServer::fileCommandsOnServerNameTheWay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(env().createDemo());
    const QByteArray before = fileContents(env().dbPath());
    // A '/' in it once made the client library read part of it as host and database.
    const QString secret = "Pa55/wort99";
    const QString uri = QStringLiteral("postgresql://kasse:%1@localhost/kunden1?host=%2&port=%3")
                            .arg(secret, m_server.socketFolder())
                            .arg(m_server.port());
    // A port nobody listens on.
    const QString absent =
        QStringLiteral("postgresql://kasse@/kunden1?host=%1&port=1").arg(m_server.socketFolder());
    for (QString& a : args)
        a.replace("%U", uri)
            .replace("%X", absent)
            .replace("%F", env().dbPath())
            .replace("%D", env().folder() + '/');
    const ToolRun r = runTool(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("ravelon-db: ") && r.err.contains(message), qPrintable(r.err));
    QVERIFY2(!r.err.contains("Pa55") && !r.err.contains("wort99") && !r.err.contains("kasse"),
             qPrintable(r.err));
    QCOMPARE(fileContents(env().dbPath()), before);
    QVERIFY(!QFile::exists(env().path("neu.mdb")));
}

void TestDbServer::deskRoleOfTheReadme()
{
    // The SQL that the README gives for the desks' role and a person's
    // login role (its steps 4 and 5), as it stands there.
    QFile readme(QStringLiteral(RAVELON_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    qsizetype at = lines.indexOf("### Setting the server up");
    QVERIFY(at >= 0);
    while (++at < lines.size() && !lines[at].startsWith("4. "))
        ;
    QStringList sql;
    for (; at < lines.size() && !lines[at].startsWith("6. "); ++at) {
        const QString line = lines[at].trimmed();
        if (lines[at].startsWith("       ") && !line.startsWith('\\') &&
            !line.startsWith("hostssl"))
            sql << line;
    }
    QVERIFY2(sql.size() >= 7, qPrintable(sql.join('\n')));
    QVERIFY2(sql.last().startsWith("CREATE ROLE anna LOGIN IN ROLE ravelon_desk"),
             qPrintable(sql.join('\n')));
    QVERIFY(m_server.createDatabase("ravelon"));
    QCOMPARE(runTool({"create", m_server.uri("ravelon")}).exitCode, 0);
    QVERIFY2(m_server.exec("ravelon", sql.join('\n')), qPrintable(m_server.error()));

    // Under it, ravelon-db moves the customers across and reads them back.
    const QString desk = m_server.uri("ravelon", "anna");
    const QString source = env().path("quelle.mdb");
    QVERIFY(store::createStoreFile(source, awkwardCustomers()));
    const ToolRun copied = runTool({"copy", source, desk});
    QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));
    QCOMPARE(reportsOf(desk), reportsOf(source));
    const ToolRun back = runTool({"copy", desk, env().path("zurueck.mdb")});
    QVERIFY2(back.exitCode == 0, qPrintable(back.err));
    // A desk books runs and changes the payout settings, but never changes,
    // deletes or empties what a run booked, nor deletes the settings.
    const std::unique_ptr<payout::LedgerStore> ledger = payout::serverLedger(desk);
    payout::RunRequest run;
    run.kind = payout::RunKind::Book;
    run.date = QDate(2026, 3, 1);
    run.rates = accounting::defaultRates();
    const payout::RunOutcome booked = ledger->run(run);
    QVERIFY2(booked.booked, qPrintable(booked.result.error.description));
    payout::Vorgaben vorgaben;
    vorgaben.Mindestbetrag = 500;
    const store::Result written = ledger->writeVorgaben(vorgaben);
    QVERIFY2(written, qPrintable(written.error.description));
    RawConnection raw(desk);
    for (const char* statement :
         {"UPDATE Laeufe SET Platz = 'anderswo'", "DELETE FROM Laeufe",
          "UPDATE Posten SET Betrag = 1", "DELETE FROM Posten", "TRUNCATE Posten",
          "UPDATE Auszahlungen SET Betrag = 1", "TRUNCATE Auszahlungen", "DELETE FROM Vorgaben"})
        QVERIFY2(raw.exec(statement) == "42501", statement);
    // What it may not do: make tables, even in a database of its own.
    QVERIFY(!m_databases.make(false).isEmpty());
    const ToolRun create = runTool({"create", m_server.uri(m_databases.last(), "anna")});
    QCOMPARE(create.exitCode, 1);
    QVERIFY2(create.err.contains("kann in der Datenbank"), qPrintable(create.err));
}

QTEST_MAIN(TestDbServer)
#include "tst_dbserver.moc"
