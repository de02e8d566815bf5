#include "support/customerwrites.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/accounting/reportload.h"
#include "core/store/database.h"
#include "core/store/kundensatz.h"
#include "core/store/repository.h"
#include "core/store/sampledata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <unistd.h>

using store::repository;

namespace {

// The line below the customer: 1 for his recruits, 2 for theirs, ...
int depthBelow(const QList<Kundensatz>& rows, qint32 top, qint32 id)
{
    int depth = 0;
    QHash<qint32, qint32> von;
    for (const Kundensatz& k : rows)
        von.insert(k.ID, k.Von);
    for (qint32 at = id; at != 0 && at != top && depth < 100; at = von.value(at))
        ++depth;
    return von.contains(id) && depth < 100 ? depth : -1;
}

// A run of the tool in that folder, with its settings and data folders
// below it: names beginning with "-" and the default target stay there.
ToolRun runIn(const QString& folder, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/settings"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(RAVELON_DB_TOOL), args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

// The error output of a wrong call: the messages, each line naming the tool,
// then the usage.
bool isWrongCallOutput(const QString& err)
{
    const qsizetype usage = err.indexOf(QStringLiteral("Aufruf: ravelon-db "));
    if (usage < 0)
        return false;
    const QStringList lines = err.left(usage).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("ravelon-db: ")))
            return false;
    }
    return true;
}

// The table of the files made before the version table, without checks.
const QString UncheckedTable = QStringLiteral(
    "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER NOT NULL DEFAULT 1, Anrede "
    "TEXT, Vorname TEXT, Nachname TEXT, KundenNummer TEXT, Preis REAL NOT NULL DEFAULT 0, "
    "Bemerkung TEXT, Am TEXT, Von INTEGER NOT NULL DEFAULT 0)");

// Rows with what a copy of the table can bend: umlauts, nulls, a whole and a
// fractional price, the largest ID.
const QStringList AwkwardRows{
    "INSERT INTO Kunden VALUES (1, 1, 'Herr', 'Jürgen', 'Größe', 'K-1', 12.5, NULL, "
    "'2003-05-01', 0)",
    "INSERT INTO Kunden VALUES (2, 0, NULL, '', 'Øre', NULL, 3, 'Straße 7; \"Nord\"', NULL, 1)",
    "INSERT INTO Kunden VALUES (2147483647, 1, 'Frau', 'Zoë', 'Müller', '=1+1', -3.75, NULL, "
    "'2026-12-24', 2)"};

// Every value of every row with its kind, as the file stores it.
QString storedRows(const QString& path)
{
    QStringList columns;
    for (int c = 0; c < kunden::FieldCount; ++c)
        columns << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(kunden::columnName(c));
    SqlConnection c(path);
    return c.scalar(QStringLiteral("SELECT group_concat(r, char(10)) FROM (SELECT %1 AS r FROM "
                                   "Kunden ORDER BY ID)")
                        .arg(columns.join(QStringLiteral(" || '|' || "))));
}

} // namespace

class TestDbTool : public Fixture
{
    Q_OBJECT

private slots:
    void createMakesAnEmptyStore();
    void demoHoldsWhatTheDemonstrationNeeds();
    void newFilesHaveTheIndexOnVon_data();
    void newFilesHaveTheIndexOnVon();
    void refusesExistingFileOrMissingFolder_data();
    void refusesExistingFileOrMissingFolder();
    void wrongCallsNameTheMistake_data();
    void wrongCallsNameTheMistake();
    void wrongCallsSayWhy_data();
    void wrongCallsSayWhy();
    void helpAndVersionOnStandardOutput_data();
    void helpAndVersionOnStandardOutput();
    void withoutFileNameTheDataFolder();
    void ratesWithOrWithoutEquals();
    void doubleDashEndsTheOptions();
    void upgradeBringsOlderFilesUp_data();
    void upgradeBringsOlderFilesUp();
    void upgradeRefusesAndChangesNothing_data();
    void upgradeRefusesAndChangesNothing();
    void newerFileIsNotOpened();
    void checkOfAFile();
    void refusalsNameWhatTheArgumentIs_data();
    void refusalsNameWhatTheArgumentIs();
    void createInAFolderWithoutWriteAccess();
    void structureByCustomerNumber_data();
    void structureByCustomerNumber();
};

void TestDbTool::createMakesAnEmptyStore()
{
    const ToolRun r = runTool({"create", env().dbPath()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(env().open());
    QCOMPARE(store::repository().count(), 0);
}

void TestDbTool::demoHoldsWhatTheDemonstrationNeeds()
{
    const ToolRun r = runTool({"demo", env().dbPath()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(env().open());
    const QList<Kundensatz> rows = readRows(env().dbPath());
    QVERIFY(rows.size() >= 25 && rows.size() <= 40);

    QSet<qint32> recruiters;
    bool umlauts = false, longFirstName = false, decimals = false;
    int deepest = 0;
    QSet<int> inactiveLines;
    for (const Kundensatz& k : rows) {
        recruiters.insert(k.Von);
        umlauts |= k.Nachname.contains(QRegularExpression("[äöüß]"));
        longFirstName |= k.Vorname.size() >= 13;
        decimals |= k.Preis != std::floor(k.Preis);
        deepest = std::max(deepest, depthBelow(rows, rows.first().ID, k.ID));
        if (!k.Active)
            inactiveLines.insert(depthBelow(rows, rows.first().ID, k.ID));
    }
    QVERIFY(umlauts);
    QVERIFY(longFirstName);
    QVERIFY(decimals);
    QVERIFY(deepest >= 5);
    QVERIFY(inactiveLines.contains(1));
    QVERIFY(inactiveLines.contains(2));
    bool someoneWithoutRecruits = false;
    for (const Kundensatz& k : rows)
        someoneWithoutRecruits |= !recruiters.contains(k.ID);
    QVERIFY(someoneWithoutRecruits);
}

void TestDbTool::newFilesHaveTheIndexOnVon_data()
{
    // DB stands for the new file, DEMO for a store with the demonstration data.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("create") << QStringList{"create", "DB"};
    QTest::newRow("demo") << QStringList{"demo", "DB"};
    QTest::newRow("copy into a new file") << QStringList{"copy", "DEMO", "DB"};
}

// The tool's new files carry an index on Von, through which structure reads
// one customer's downline alone; the program writes them as any other.
void TestDbTool::newFilesHaveTheIndexOnVon()
{
    QFETCH(QStringList, args);
    const QString demo = env().path("demo.mdb");
    QVERIFY(sampledata::createDemoStore(demo));
    for (QString& a : args)
        a = a == "DB" ? env().dbPath() : a == "DEMO" ? demo : a;
    QCOMPARE(runTool(args).exitCode, 0);
    {
        SqlConnection c(env().dbPath());
        QCOMPARE(c.scalar("SELECT group_concat(i.name || ':' || c.name) FROM "
                          "pragma_index_list('Kunden') i, pragma_index_info(i.name) c"),
                 QString("KundenVon:Von"));
    }

    QVERIFY(env().open());
    for (int id : {1000, 1001, 1002}) {
        QVERIFY(customerwrites::insert({{"ID", id}, {"Von", id == 1000 ? 0 : id - 1}}));
    }
    QVERIFY(customerwrites::update(repository().indexOfId(1001), {{"Vorname", "Geändert"}}));
    QVERIFY(customerwrites::remove(repository().indexOfId(1002)));
    QCOMPARE(customerLines(readRows(env().dbPath())), customerLines(repository().records()));

    QSqlDatabase db;
    QCOMPARE(store::openStoreFile(env().dbPath(), "walk", db).status, store::OpenStatus::Ok);
    {
        accounting::ReportTable downline;
        QVERIFY(downline.loadDownline(db, 1000));
        QCOMPARE(downline.size(), 2);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("walk");
}

void TestDbTool::refusesExistingFileOrMissingFolder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file"); // in the test folder
    QTest::addColumn<QString>("message");
    QTest::newRow("create") << "create"
                            << "Daten.mdb"
                            << "gibt es schon; sie wird nicht überschrieben.";
    QTest::newRow("demo") << "demo"
                          << "Daten.mdb"
                          << "gibt es schon; sie wird nicht überschrieben.";
    QTest::newRow("create in a missing folder") << "create"
                                                << "fehlt/Daten.mdb"
                                                << "Den Ordner ";
    QTest::newRow("demo in a missing folder") << "demo"
                                              << "fehlt/Daten.mdb"
                                              << "Den Ordner ";
}

void TestDbTool::refusesExistingFileOrMissingFolder()
{
    QFETCH(QString, command);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QVERIFY(writeFile(env().dbPath(), "keep me"));
    const ToolRun r = runTool({command, env().path(file)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(fileContents(env().dbPath()), QByteArray("keep me"));
    QVERIFY(!QFile::exists(env().path("fehlt")));
}

void TestDbTool::wrongCallsNameTheMistake_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");   // the first line, after "ravelon-db: "
    QTest::addColumn<QString>("usage"); // the line that follows it
    const QString tool = QStringLiteral("Aufruf: ravelon-db BEFEHL ...");
    QTest::newRow("nothing") << QStringList{} << "Es fehlt der Befehl." << tool;
    QTest::newRow("unknown command")
        << QStringList{"delete", "x"} << "Unbekannter Befehl: delete" << tool;
    QTest::newRow("command in capitals")
        << QStringList{"Overview", "demo.mdb"} << "Unbekannter Befehl: Overview"
        << "Aufruf: ravelon-db overview DATEI [--rates R] [--csv] [--crlf]";
    QTest::newRow("overview without its file")
        << QStringList{"overview"} << "Dem Befehl overview fehlt die Datei."
        << "Aufruf: ravelon-db overview DATEI [--rates R] [--csv] [--crlf]";
    QTest::newRow("backup without its copy")
        << QStringList{"backup", "demo.mdb"} << "Dem Befehl backup fehlt die Sicherungskopie."
        << "Aufruf: ravelon-db backup DATEI KOPIE";
    QTest::newRow("copy without both")
        << QStringList{"copy"} << "Dem Befehl copy fehlen die Quelle und das Ziel."
        << "Aufruf: ravelon-db copy QUELLE ZIEL";
    QTest::newRow("structure without the customer")
        << QStringList{"structure", "demo.mdb"} << "Dem Befehl structure fehlt der Kunde."
        << "Aufruf: ravelon-db structure DATEI KUNDE [--rates R] [--crlf]";
    QTest::newRow("create with two files")
        << QStringList{"create", "a", "b"} << "Zu viele Angaben für create: b"
        << "Aufruf: ravelon-db create [DATEI]";
    QTest::newRow("backup with four")
        << QStringList{"backup", "a", "b", "c", "d"} << "Zu viele Angaben für backup: c d"
        << "Aufruf: ravelon-db backup DATEI KOPIE";
    QTest::newRow("unknown option of a command")
        << QStringList{"overview", "demo.mdb", "--html"} << "Unbekannte Option: --html"
        << "Aufruf: ravelon-db overview DATEI [--rates R] [--csv] [--crlf]";
    QTest::newRow("--crlf for a command without reports")
        << QStringList{"export", "demo.mdb", "--crlf"}
        << "Der Befehl export kennt die Option --crlf nicht."
        << "Aufruf: ravelon-db export DATEI";
}

// One line says what is wrong; the usage of the command called follows,
// not the whole help (which only a call without any command gets).
void TestDbTool::wrongCallsNameTheMistake()
{
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    QFETCH(QString, usage);
    const ToolRun r = runIn(env().folder(), args);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    const QStringList lines = r.err.split(u'\n');
    QVERIFY2(lines.size() > 2, qPrintable(r.err));
    QCOMPARE(lines[0], "ravelon-db: " + why);
    QCOMPARE(lines[1], usage);
    QVERIFY2(r.err.endsWith(args.isEmpty() ? "2 falscher Aufruf.\n"
                                           : "Alle Befehle und Optionen: ravelon-db --help\n"),
             qPrintable(r.err));
    QVERIFY2(args.isEmpty() || lines.size() <= 8, qPrintable(r.err));
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files), QStringList());
}

void TestDbTool::wrongCallsSayWhy_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    QTest::newRow("demo with an empty name")
        << QStringList{"demo", ""} << "Der Dateiname ist leer.";
    QTest::newRow("import into an empty name")
        << QStringList{"import", "alt.mdb", ""} << "Der Dateiname ist leer.";
    QTest::newRow("backup of an empty name")
        << QStringList{"backup", "", "kopie.mdb"} << "Der Dateiname ist leer.";
    QTest::newRow("unknown option before the command")
        << QStringList{"--force", "create", "x.mdb"} << "Unbekannte Option: --force";
    QTest::newRow("unknown short option")
        << QStringList{"export", "-q", "x.mdb"} << "Unbekannte Option: -q";
    QTest::newRow("file name with a dash")
        << QStringList{"export", "-alt.mdb"}
        << "Unbekannte Option: -alt.mdb\nravelon-db: Ein Dateiname, der mit \"-\" beginnt, "
           "braucht davor \"--\".";
    QTest::newRow("value for an option without one")
        << QStringList{"overview", "x.mdb", "--csv=ja"} << "Wert unerwartet nach '--csv'.";
    QTest::newRow("rates twice") << QStringList{"overview", "x.mdb", "--rates=1;1;1;1", "--rates",
                                                "2;2;2;2"}
                                 << "Die Option --rates ist mehrfach angegeben.";
    QTest::newRow("rates for create") << QStringList{"create", "x.mdb", "--rates", "1;1;1;1"}
                                      << "Der Befehl create kennt die Option --rates nicht.";
}

void TestDbTool::wrongCallsSayWhy()
{
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    const ToolRun r = runIn(env().folder(), args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith("ravelon-db: " + why + "\nAufruf: ravelon-db "), qPrintable(r.err));
    QVERIFY2(isWrongCallOutput(r.err), qPrintable(r.err));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(env().path("data")));
}

void TestDbTool::helpAndVersionOnStandardOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::newRow("--help") << QStringList{"--help"} << "Aufruf: ravelon-db BEFEHL";
    QTest::newRow("-h") << QStringList{"-h"} << "Aufruf: ravelon-db BEFEHL";
    QTest::newRow("--help after a command")
        << QStringList{"demo", "--help"} << "Aufruf: ravelon-db BEFEHL";
    QTest::newRow("--version") << QStringList{"--version"} << "Ravelon 1.01\n";
}

void TestDbTool::helpAndVersionOnStandardOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const ToolRun r = runIn(env().folder(), args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QVERIFY2(r.outText().startsWith(out), r.out.constData());
    if (out.startsWith("Aufruf")) {
        // The help names what the usage alone leaves open.
        for (const char* part : {"--rates=R", "\"--\"", "~/.local/share/Ravelon", "Rückgabewert",
                                 "structure DATEI KUNDE", "Interne ID", "K-1001", "--crlf"})
            QVERIFY2(r.outText().contains(part), part);
    }
    QVERIFY(!QFile::exists(env().path("data")));
    QVERIFY(!QFile::exists(env().dbPath()));
}

void TestDbTool::withoutFileNameTheDataFolder()
{
    const QString target = env().path("data/Ravelon/Daten.mdb");
    const ToolRun created = runIn(env().folder(), {"create"});
    QCOMPARE(created.exitCode, 0);
    QCOMPARE(created.outText(), "Die Datei " + target + " ist angelegt (Schemaversion 4).\n");
    QCOMPARE(readRows(target).size(), 0);
    const QByteArray before = fileContents(target);

    // The data folder's store is never overwritten, whatever case its name has.
    const ToolRun again = runIn(env().folder(), {"demo"});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.startsWith("ravelon-db: Die Datei " + target + " gibt es schon"),
             qPrintable(again.err));
    QCOMPARE(fileContents(target), before);
    QVERIFY(QFile::rename(target, env().path("data/Ravelon/DATEN.MDB")));
    QCOMPARE(runIn(env().folder(), {"demo"}).exitCode, 1);
    QCOMPARE(QDir(env().path("data/Ravelon")).entryList(QDir::Files), QStringList{"DATEN.MDB"});
}

void TestDbTool::ratesWithOrWithoutEquals()
{
    QVERIFY(env().createDemo());
    const ToolRun apart =
        runIn(env().folder(), {"overview", env().dbPath(), "--rates", "9;5;1;0,5"});
    QCOMPARE(apart.exitCode, 0);
    QVERIFY(apart.outText().contains("Gesamtkosten"));
    const ToolRun joined = runIn(env().folder(), {"overview", "--rates=9;5;1;0,5", env().dbPath()});
    QCOMPARE(joined.exitCode, 0);
    QCOMPARE(joined.out, apart.out);
    const ToolRun stored = runIn(env().folder(), {"overview", env().dbPath()});
    QVERIFY(stored.out != apart.out);
}

void TestDbTool::doubleDashEndsTheOptions()
{
    const ToolRun made = runIn(env().folder(), {"demo", "--", "-kunden.mdb"});
    QCOMPARE(made.exitCode, 0);
    QCOMPARE(made.out, QByteArray());
    QVERIFY(readRows(env().path("-kunden.mdb")).size() >= 25);
    // After "--" even "--help" is a file name.
    const ToolRun exported = runIn(env().folder(), {"export", "--", "-kunden.mdb"});
    QCOMPARE(exported.exitCode, 0);
    QVERIFY(exported.outText().contains(";"));
    const ToolRun named = runIn(env().folder(), {"create", "--", "--help"});
    QCOMPARE(named.exitCode, 0);
    QCOMPARE(named.outText(), QStringLiteral("Die Datei --help ist angelegt (Schemaversion 4).\n"));
    QVERIFY(QFile::exists(env().path("--help")));
}

void TestDbTool::upgradeBringsOlderFilesUp_data()
{
    QTest::addColumn<QStringList>("setUp"); // on a new file of the current version
    QTest::addColumn<QStringList>("said");  // the lines before the last
    QTest::addColumn<int>("from");          // the version before
    QTest::newRow("a file without the checks")
        << (QStringList{"DROP TABLE Kunden", "DROP TABLE Schemaversion", UncheckedTable} +
            AwkwardRows + QStringList{"CREATE INDEX Namen ON Kunden (Nachname)"})
        << QStringList{"Die Tabelle Kunden ist mit den Regeln des aktuellen Aufbaus neu angelegt; "
                       "ihre 3 Zeilen sind unverändert übernommen.",
                       "Der Index KundenVon auf der Spalte Von ist angelegt.",
                       "Die Tabelle Schemaversion ist angelegt."}
        << 1;
    QTest::newRow("a file with the checks, no version table")
        << (QStringList{"DROP TABLE Schemaversion"} + AwkwardRows)
        << QStringList{"Der Index KundenVon auf der Spalte Von ist angelegt.",
                       "Die Tabelle Schemaversion ist angelegt."}
        << 1;
    QTest::newRow("a file of the third version, without the bank details")
        << (QStringList{"DROP TABLE Bankverbindungen", "DROP TABLE Bankverbindungen_Verlauf",
                        "DROP TABLE Ueberweisungsdateien", "UPDATE Schemaversion SET Version = 3"} +
            AwkwardRows)
        << QStringList{"Der Index KundenVon auf der Spalte Von ist angelegt.",
                       "Die Tabellen der Bankverbindungen (Bankverbindungen, "
                       "Bankverbindungen_Verlauf, Ueberweisungsdateien) sind angelegt."}
        << 3;
}

// An older file gets the current table, index and version in one go, every
// row as it was stored; a second upgrade has nothing to do.
void TestDbTool::upgradeBringsOlderFilesUp()
{
    QFETCH(QStringList, setUp);
    QFETCH(QStringList, said);
    QFETCH(int, from);
    const QString file = env().dbPath();
    QVERIFY(store::createStoreFile(file));
    QVERIFY(runSql(file, setUp));
    const QString before = storedRows(file);
    QVERIFY(before.contains("real:3.0") && before.contains("Zoë"));
    const QStringList indexesBefore =
        SqlConnection(file)
            .scalar("SELECT group_concat(name) FROM sqlite_master WHERE type = 'index'")
            .split(',', Qt::SkipEmptyParts);

    const ToolRun r = runTool({"upgrade", file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QStringList lines = r.outText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), said.size() + 2);
    QCOMPARE(lines.mid(0, said.size()), said);
    QCOMPARE(lines[said.size()],
             "Die Datei " + file +
                 QString(" hat jetzt die Schemaversion 4 (vorher %1).").arg(from));
    QVERIFY(lines.last().startsWith("Die Sicherungskopie von vorher liegt unter " +
                                    env().path("Sicherungen/Daten-")));
    QCOMPARE(storedRows(file), before);
    {
        SqlConnection c(file);
        QCOMPARE(c.scalar("SELECT group_concat(Version) FROM Schemaversion"), QString("4"));
        const QString table =
            c.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Kunden'");
        QCOMPARE(table.mid(table.indexOf('(')),
                 store::schemaSql().mid(store::schemaSql().indexOf('(')));
        for (const QString& index : indexesBefore + QStringList{"KundenVon"})
            QVERIFY2(c.value("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = '" +
                             index + "'")
                         .isValid(),
                     qPrintable(index));
    }
    // The backup is the file as it was.
    const QString backup = lines.last().section(" unter ", 1).chopped(1);
    QCOMPARE(storedRows(backup), before);
    const QVariant backupVersion = SqlConnection(backup).value("SELECT Version FROM Schemaversion");
    QCOMPARE(backupVersion.isValid() ? backupVersion.toInt() : 1, from);

    const QByteArray upgraded = fileContents(file);
    const ToolRun again = runTool({"upgrade", file});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.outText(), "Die Datei " + file +
                                  " hat schon die aktuelle Schemaversion 4; es ist nichts zu "
                                  "tun.\n");
    QCOMPARE(fileContents(file), upgraded);
    QVERIFY(env().open());
    QCOMPARE(repository().count(), 3);
}

void TestDbTool::upgradeRefusesAndChangesNothing_data()
{
    QTest::addColumn<QStringList>("setUp"); // on a new file of the current version
    QTest::addColumn<QString>("reason");
    const QStringList unchecked{"DROP TABLE Kunden", "DROP TABLE Schemaversion", UncheckedTable};
    QTest::newRow("a date that is no date")
        << (unchecked + AwkwardRows +
            QStringList{"INSERT INTO Kunden (ID, Am) VALUES (9, '24.12.2026')",
                        "INSERT INTO Kunden (ID, Am) VALUES (7, 'gestern')"})
        << "Der Kunde mit der ID 7 verletzt die Regel \"Am IS NULL OR Am IS date(Am)\" der "
           "neuen Tabelle Kunden. Es wurde nichts geändert.";
    QTest::newRow("a name too long")
        << (unchecked + QStringList{"INSERT INTO Kunden (ID, Vorname) VALUES (5, "
                                    "'Maximilian-Alexander-Johannes')"})
        << "Der Kunde mit der ID 5 verletzt die Regel \"length(Vorname) <= 20\"";
    QTest::newRow("a price that is a text")
        << (unchecked + QStringList{"INSERT INTO Kunden (ID, Preis) VALUES (3, 'zehn')"})
        << "Der Kunde mit der ID 3 verletzt die Regel \"typeof(Preis) IN ('integer', 'real')\"";
    QTest::newRow("a newer file")
        << QStringList{"UPDATE Schemaversion SET Version = 5"}
        << "hat die Schemaversion 5; dieses Programm kennt nur die Schemaversionen bis 4.";
    QTest::newRow("no table Kunden") << QStringList{"DROP TABLE Kunden", "DROP TABLE Schemaversion"}
                                     << "Es gibt keine Tabelle Kunden.";
}

void TestDbTool::upgradeRefusesAndChangesNothing()
{
    QFETCH(QStringList, setUp);
    QFETCH(QString, reason);
    const QString file = env().dbPath();
    QVERIFY(store::createStoreFile(file));
    QVERIFY(runSql(file, setUp));
    const QByteArray before = fileContents(file);
    const ToolRun r = runTool({"upgrade", file});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.startsWith("ravelon-db: Die Datei " + file) && r.err.contains(reason),
             qPrintable(r.err));
    QCOMPARE(fileContents(file), before);
}

// Neither the program nor the tool opens a file of a newer version; the
// message names both versions.
void TestDbTool::newerFileIsNotOpened()
{
    const QString file = env().dbPath();
    QVERIFY(store::createStoreFile(file));
    QVERIFY(runSql(file, {"UPDATE Schemaversion SET Version = 5"}));
    const QByteArray before = fileContents(file);
    const store::OpenResult opened = OpenDatenbank(env().folder());
    QCOMPARE(opened.status, store::OpenStatus::Newer);
    QCOMPARE(openFailureText(opened),
             "Die Datei " + file +
                 " kann nicht geöffnet werden: Sie hat die Schemaversion 5; "
                 "dieses Programm kennt nur die Schemaversionen bis 4. Bitte verwenden Sie eine "
                 "neuere Version von Ravelon. Programm wird beendet !");
    QCOMPARE(repository().count(), 0);
    const ToolRun exported = runTool({"export", file});
    QCOMPARE(exported.exitCode, 1);
    QVERIFY2(exported.err.contains("Schemaversion 5"), qPrintable(exported.err));
    QCOMPARE(fileContents(file), before);

    // A file of the first version opens as it is.
    QVERIFY(runSql(file, {"DROP TABLE Schemaversion"}));
    const QByteArray older = fileContents(file);
    QCOMPARE(OpenDatenbank(env().folder()).status, store::OpenStatus::Ok);
    repository().close();
    QCOMPARE(fileContents(file), older);
}

void TestDbTool::checkOfAFile()
{
    const QString file = env().dbPath();
    QVERIFY(store::createStoreFile(file));
    const ToolRun current = runTool({"check", file});
    QCOMPARE(current.exitCode, 0);
    QCOMPARE(current.outText(), "Datei: in Ordnung – " + file +
                                    "\nTabelle Kunden: in Ordnung – vollständig\n"
                                    "Rechte: in Ordnung – Datei und Ordner sind beschreibbar.\n"
                                    "Schemaversion: in Ordnung – 4\n");
    QVERIFY(runSql(file, {"DROP TABLE Schemaversion"}));
    const ToolRun older = runTool({"check", file});
    QCOMPARE(older.exitCode, 1);
    QVERIFY2(older.outText().endsWith("Schemaversion: FEHLER – 1, die aktuelle ist 4. Mit "
                                      "\"ravelon-db upgrade\" wird die Tabelle auf den "
                                      "aktuellen Stand gebracht.\n"),
             qPrintable(older.outText()));
    const ToolRun missing = runTool({"check", env().path("fehlt.mdb")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.outText(),
             "Datei: FEHLER – " + env().path("fehlt.mdb") + ": Die Datei fehlt.\n");
}

void TestDbTool::refusalsNameWhatTheArgumentIs_data()
{
    QTest::addColumn<QStringList>("args"); // names in the test folder
    QTest::addColumn<QString>("refusal");  // the first line, after "ravelon-db: "
    // DB is a store, Ordner a folder, Text.txt a file that is no store;
    // fehlt.mdb is not there.
    const QString folder = QStringLiteral("Ordner ist ein Ordner, keine Datei.");
    QTest::newRow("backups of a missing file")
        << QStringList{"backups", "fehlt.mdb"} << "Die Datei fehlt.mdb gibt es nicht.";
    QTest::newRow("backups of no store")
        << QStringList{"backups", "Text.txt"}
        << "Die Datei Text.txt ist kein brauchbarer Kundenbestand: Die Datei ist keine "
           "SQLite-Datenbank.";
    QTest::newRow("backups of a folder") << QStringList{"backups", "Ordner"} << folder;
    QTest::newRow("create onto a folder") << QStringList{"create", "Ordner"} << folder;
    QTest::newRow("demo onto a folder") << QStringList{"demo", "Ordner"} << folder;
    QTest::newRow("backup onto a folder") << QStringList{"backup", "DB", "Ordner"} << folder;
    QTest::newRow("backup of a folder") << QStringList{"backup", "Ordner", "k.mdb"} << folder;
    QTest::newRow("backup of a missing file onto a folder")
        << QStringList{"backup", "fehlt.mdb", "Ordner"} << "Die Datei fehlt.mdb gibt es nicht.";
    QTest::newRow("copy onto a folder") << QStringList{"copy", "DB", "Ordner"} << folder;
    QTest::newRow("export of a folder") << QStringList{"export", "Ordner"} << folder;
    QTest::newRow("import from a folder") << QStringList{"import", "Ordner", "neu.mdb"} << folder;
    QTest::newRow("restore onto a folder") << QStringList{"restore", "DB", "Ordner"} << folder;
}

// A refusal says what the argument is, checked first: no "no backups" for
// a file that is none, no "exists already" for a folder.
void TestDbTool::refusalsNameWhatTheArgumentIs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, refusal);
    QVERIFY(store::createStoreFile(env().path("DB")));
    QVERIFY(writeFile(env().path("Text.txt"), "keine Datenbank\n"));
    QVERIFY(QDir().mkpath(env().path("Ordner")));
    const QStringList before =
        QDir(env().folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const ToolRun r = runIn(env().folder(), args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.section(u'\n', 0, 0), "ravelon-db: " + refusal);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QDir(env().folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(QDir(env().path("Ordner")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// The system's reason, in German, for a store that cannot be made.
void TestDbTool::createInAFolderWithoutWriteAccess()
{
    const QString folder = env().path("Nur lesen");
    QVERIFY(QDir().mkpath(folder));
    const QFile::Permissions permissions = QFile::permissions(env().folder());
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther));
    QStringList call{QStringLiteral(RAVELON_DB_TOOL), "create", folder + "/Daten.mdb"};
    if (geteuid() == 0) {
        // Root writes into any folder: the call runs as an account of no rights.
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("no setpriv to run the tool without root's rights");
        QVERIFY(QFile::setPermissions(env().folder(), permissions | QFile::ExeOther));
        call = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + call;
        call.prepend("setpriv");
    }
    QProcess p;
    p.start(call.takeFirst(), call);
    QVERIFY(p.waitForFinished(60000));
    QFile::setPermissions(env().folder(), permissions);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             "ravelon-db: Die Datei " + folder +
                 "/Daten.mdb kann nicht angelegt werden: Der Zugriff ist nicht erlaubt.\n");
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

void TestDbTool::structureByCustomerNumber_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("sameAs"); // the call by ID with the same report, or the refusal
    QTest::newRow("found") << "K-2" << 0 << "2";
    QTest::newRow("a number with blanks") << "K 4" << 0 << "4";
    // Customer 3 has the number "4": a whole number is still the ID.
    QTest::newRow("a whole number is the ID") << "4" << 0 << "4";
    QTest::newRow("nobody has it")
        << "K-9" << 1 << "Es gibt keinen Kunden mit der Kundennummer K-9.";
    QTest::newRow("case matters") << "k-2" << 1
                                  << "Es gibt keinen Kunden mit der Kundennummer k-2.";
    QTest::newRow("several have it")
        << "K-7" << 1
        << "Die Kundennummer K-7 haben mehrere Kunden, mit den IDs 5, 6. Geben Sie statt der "
           "Kundennummer die Interne ID an.";
    QTest::newRow("an ID no customer can have")
        << "99999999999" << 1 << "Es gibt keinen Kunden mit der ID 99999999999.";
}

// structure takes a customer's number as the user sees it everywhere; the
// report is the one of his internal ID.
void TestDbTool::structureByCustomerNumber()
{
    QFETCH(QString, customer);
    QFETCH(int, exitCode);
    QFETCH(QString, sameAs);
    QVERIFY(env().createStore({numbered(::customer(1, "A", "X"), "K-1"),
                               numbered(::customer(2, "B", "Y", 1, 100.0), "K-2"),
                               numbered(::customer(3, "C", "Z", 2, 50.0), "4"),
                               numbered(::customer(4, "D", "W", 2, 20.0), "K 4"),
                               numbered(::customer(5, "E", "V", 4, 10.0), "K-7"),
                               numbered(::customer(6, "F", "U", 1, 10.0), "K-7")}));
    const QStringList rates{"--rates", "7;4;3;2,5"};
    const ToolRun r =
        runIn(env().folder(), QStringList{"structure", env().dbPath(), customer} + rates);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 0) {
        QCOMPARE(r.err, QString());
        const ToolRun byId =
            runIn(env().folder(), QStringList{"structure", env().dbPath(), sameAs} + rates);
        QCOMPARE(byId.exitCode, 0);
        QCOMPARE(r.out, byId.out);
        QVERIFY(r.out.contains("Strukturübersicht"));
        const ToolRun third =
            runIn(env().folder(), QStringList{"structure", env().dbPath(), "3"} + rates);
        QVERIFY(r.out != third.out);
    } else {
        QCOMPARE(r.err, "ravelon-db: " + sameAs + "\n");
        QCOMPARE(r.out, QByteArray());
    }
}

QTEST_MAIN(TestDbTool)
#include "tst_dbtool.moc"
