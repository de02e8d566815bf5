#include "support/files.h"
#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/accounting/reportload.h"
#include "core/store/database.h"
#include "core/store/recordset.h"
#include "core/store/sampledata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>

using store::rs;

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
    const qsizetype usage = err.indexOf(QStringLiteral("Aufruf: ravelon-db BEFEHL"));
    if (usage < 0)
        return false;
    const QStringList lines = err.left(usage).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("ravelon-db: ")))
            return false;
    }
    return true;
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
    void wrongCallsPrintUsage_data();
    void wrongCallsPrintUsage();
    void wrongCallsSayWhy_data();
    void wrongCallsSayWhy();
    void helpAndVersionOnStandardOutput_data();
    void helpAndVersionOnStandardOutput();
    void withoutFileNameTheDataFolder();
    void ratesWithOrWithoutEquals();
    void doubleDashEndsTheOptions();
};

void TestDbTool::createMakesAnEmptyStore()
{
    const ToolRun r = runTool({"create", env().dbPath()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(env().open());
    QCOMPARE(store::rs().RecordCount(), 0);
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
    QVERIFY(sampledata::createDemoStore(demo, nullptr));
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
        QVERIFY(rs().AddNew());
        QVERIFY(rs().setField("ID", id));
        QVERIFY(rs().setField("Von", id == 1000 ? 0 : id - 1));
        QVERIFY(rs().Update());
    }
    QVERIFY(rs().setAbsolutePosition(rs().indexOfId(1001)));
    QVERIFY(rs().Edit());
    QVERIFY(rs().setField("Vorname", "Geändert"));
    QVERIFY(rs().Update());
    QVERIFY(rs().setAbsolutePosition(rs().indexOfId(1002)));
    QVERIFY(rs().Delete());
    QCOMPARE(customerLines(readRows(env().dbPath())), customerLines(rs().records()));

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

void TestDbTool::wrongCallsPrintUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"delete", "x"};
    QTest::newRow("create with two files") << QStringList{"create", "a", "b"};
    QTest::newRow("demo with two files") << QStringList{"demo", "a", "b"};
}

void TestDbTool::wrongCallsPrintUsage()
{
    QFETCH(QStringList, args);
    const ToolRun r = runTool(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.startsWith("Aufruf: ravelon-db"));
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
    QVERIFY2(r.err.startsWith("ravelon-db: " + why + "\nAufruf: ravelon-db"), qPrintable(r.err));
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
        for (const char* part : {"--rates=R", "\"--\"", "~/.local/share/Ravelon", "Rückgabewert"})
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
    QCOMPARE(created.outText(), "Die Datei " + target + " ist angelegt (Schemaversion 2).\n");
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
    QCOMPARE(named.outText(), QStringLiteral("Die Datei --help ist angelegt (Schemaversion 2).\n"));
    QVERIFY(QFile::exists(env().path("--help")));
}

QTEST_MAIN(TestDbTool)
#include "tst_dbtool.moc"
