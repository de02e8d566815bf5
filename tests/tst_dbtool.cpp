#include "support/files.h"
#include "support/fixture.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/store/recordset.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>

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

} // namespace

class TestDbTool : public Fixture
{
    Q_OBJECT

private slots:
    void createMakesAnEmptyStore();
    void demoHoldsWhatTheDemonstrationNeeds();
    void refusesExistingFileOrMissingFolder_data();
    void refusesExistingFileOrMissingFolder();
    void wrongCallsPrintUsage_data();
    void wrongCallsPrintUsage();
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
    QTest::newRow("create without file") << QStringList{"create"};
    QTest::newRow("demo with two files") << QStringList{"demo", "a", "b"};
}

void TestDbTool::wrongCallsPrintUsage()
{
    QFETCH(QStringList, args);
    const ToolRun r = runTool(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.startsWith("Aufruf: ravelon-db"));
}

QTEST_MAIN(TestDbTool)
#include "tst_dbtool.moc"
