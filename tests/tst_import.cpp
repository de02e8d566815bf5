#include "support/files.h"
#include "support/fixture.h"
#include "support/oldtable.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/import/conversion.h"
#include "core/import/customerimport.h"
#include "core/store/database.h"

#include <QDir>
#include <QFile>
#include <QTest>

using jet::Value;

Q_DECLARE_METATYPE(jet::Table)
Q_DECLARE_METATYPE(import::Step)

namespace {

Value text(const char* s)
{
    return Value(QString::fromUtf8(s));
}

// The names in the folder, with the random part of temporary names left out.
QStringList filesIn(const QString& folder)
{
    QStringList names;
    for (QString name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.startsWith(QLatin1String("Daten-neu-")) && name.endsWith(QLatin1String(".tmp")))
            name = QStringLiteral("Daten-neu-*.tmp");
        names << name;
    }
    return names;
}

// Stands in for the file reader, so that a Jet file "holds" this table.
class FakeReader
{
public:
    explicit FakeReader(const jet::Table& table)
    {
        m_previous =
            import::installKundenReader([table](const QString&, jet::Table& out, QStringList*) {
                out = table;
                return true;
            });
    }
    ~FakeReader() { import::installKundenReader(m_previous); }

private:
    import::KundenReader m_previous;
};

} // namespace

class TestImport : public Fixture
{
    Q_OBJECT

private slots:
    void mapsColumnsByNameWhateverTheirOrder();
    void refusesWhatCannotBeStored_data();
    void refusesWhatCannotBeStored();
    void findsTheFourKindsOfFindings();
    void oddPrices_data();
    void oddPrices();
    void reportText();
    void writesOneTransactionAndRefusesAnExistingFile();
    void importWritesNewStoreOrNothing();
    void toolRefusesAndLeavesNoFile_data();
    void toolRefusesAndLeavesNoFile();
    void conversionSurvivesAStopBetweenAnyTwoSteps_data();
    void conversionSurvivesAStopBetweenAnyTwoSteps();
};

void TestImport::mapsColumnsByNameWhateverTheirOrder()
{
    QVector<Value> third = oldRow(3, "Käthe", "Schäfer", 1);
    third[1] = Value(false);
    third[2] = text("Frau");
    third[3] = text("Maximiliane-Kathrin");  // 19
    third[4] = text("Schäfer-Müllerbrandt"); // exactly 20
    third[6] = Value(jet::Currency{1234500});
    third[8] = Value(QDateTime(QDate(2001, 2, 3), QTime(14, 30), Qt::UTC));
    third[7] = text("1234567890123456789012345678901234567890"); // exactly 40
    QVector<Value> first = oldRow(1, "Anna", "Bäcker");
    first[6] = Value(99.99);
    first[7] = text("");
    first[8] = Value(std::monostate());
    first[9] = Value(std::monostate()); // no recruiter
    QVector<Value> second = oldRow(2, "Jürgen", "Müller", 1);
    second[1] = Value(qint64(-1)); // yes/no kept as a number
    second[5] = Value(qint64(4711));
    second[6] = Value(qint64(50));
    second[8] = text("24.12.1999");
    second[9] = Value(1.0);

    const QStringList order = {"von",    "Telefon",      "BEMERKUNG", "am",
                               "Preis",  "kundennummer", "Nachname",  "Vorname",
                               "anrede", "active",       "id"};
    const import::Mapped m = import::mapKunden(oldTable({third, first, second}, order));
    QCOMPARE(m.problems, QStringList());
    QCOMPARE(m.ignoredColumns, QStringList{"Telefon"});
    QCOMPARE(customerLines(m.customers),
             (QStringList{
                 "1|1|Herr|Anna|Bäcker|K1|99.989999999999995|||0",
                 "2|1|Herr|Jürgen|Müller|4711|50|<null>|1999-12-24|1",
                 "3|0|Frau|Maximiliane-Kathrin|Schäfer-Müllerbrandt|K3|123.45|"
                 "1234567890123456789012345678901234567890|2001-02-03|1",
             }));
    QVERIFY(m.customers[1].Bemerkung.isNull());
    QVERIFY(!m.customers[0].Am.isValid());
}

void TestImport::refusesWhatCannotBeStored_data()
{
    QTest::addColumn<jet::Table>("table");
    QTest::addColumn<QStringList>("problems");

    QStringList withoutTwo = kundenColumns();
    withoutTwo.removeAll("Preis");
    withoutTwo.removeAll("Von");
    QTest::newRow("missing columns") << oldTable({oldRow(1, "Anna", "Bäcker")}, withoutTwo)
                                     << QStringList{"Der Tabelle Kunden fehlt die Spalte Preis.",
                                                    "Der Tabelle Kunden fehlt die Spalte Von."};

    QVector<Value> noId = oldRow(0, "Jürgen", "Müller");
    noId[0] = Value(std::monostate());
    QTest::newRow("missing ID") << oldTable({oldRow(1, "Anna", "Bäcker"), noId})
                                << QStringList{"Zeile 2: Die ID fehlt."};
    QTest::newRow("ID below 1") << oldTable({oldRow(0, "Anna", "Bäcker"),
                                             oldRow(-3, "Jürgen", "Müller")})
                                << QStringList{"ID 0: Die ID ist kleiner als 1.",
                                               "ID -3: Die ID ist kleiner als 1."};
    QVector<Value> fraction = oldRow(1, "Anna", "Bäcker");
    fraction[0] = Value(1.5);
    QTest::newRow("ID with a fraction")
        << oldTable({fraction})
        << QStringList{"Zeile 1: Die ID ist keine ganze Zahl von 1 bis 2147483647 "
                       "(Gleitkomma 1,5)."};
    QTest::newRow("ID beyond 32 bits")
        << oldTable({oldRow(2147483648LL, "Anna", "Bäcker")})
        << QStringList{"Zeile 1: Die ID ist keine ganze Zahl von 1 bis 2147483647 "
                       "(Zahl 2147483648)."};
    QTest::newRow("duplicate ID") << oldTable({oldRow(1, "Anna", "Bäcker"),
                                               oldRow(2, "Jürgen", "Müller"),
                                               oldRow(2, "Sabine", "Schröder"),
                                               oldRow(2, "Björn", "Größer")})
                                  << QStringList{"ID 2: Die ID kommt 3-mal vor."};

    QVector<QVector<Value>> tooLong;
    const int limits[] = {10, 20, 20, 20, 40};
    for (int c = 2; c <= 5 || c == 7; c = c == 5 ? 7 : c + 1) {
        QVector<Value> row = oldRow(tooLong.size() + 1, "Anna", "Bäcker");
        const int limit = limits[c == 7 ? 4 : c - 2];
        row[c] = Value(QString(limit, QChar(0x00e4)) + QLatin1Char('x')); // umlauts count once
        tooLong.append(row);
        if (c == 7)
            break;
    }
    QTest::newRow("texts longer than their columns")
        << oldTable(tooLong)
        << QStringList{"ID 1: Anrede hat 11 Zeichen, erlaubt sind 10.",
                       "ID 2: Vorname hat 21 Zeichen, erlaubt sind 20.",
                       "ID 3: Nachname hat 21 Zeichen, erlaubt sind 20.",
                       "ID 4: KundenNummer hat 21 Zeichen, erlaubt sind 20.",
                       "ID 5: Bemerkung hat 41 Zeichen, erlaubt sind 40."};

    QVector<Value> badTypes = oldRow(7, "Anna", "Bäcker");
    badTypes[1] = Value(std::monostate());
    badTypes[6] = text("zwölf");
    badTypes[8] = text("gestern");
    badTypes[9] = text("Anna");
    QTest::newRow("values of the wrong kind")
        << oldTable({badTypes})
        << QStringList{"ID 7: Active ist kein Ja/Nein-Wert (leer).",
                       "ID 7: Preis ist keine Zahl (Text \"zwölf\").",
                       "ID 7: Am ist kein Datum (Text \"gestern\").",
                       "ID 7: Von ist keine ganze Zahl (Text \"Anna\")."};
}

void TestImport::refusesWhatCannotBeStored()
{
    QFETCH(jet::Table, table);
    QFETCH(QStringList, problems);
    const import::Mapped m = import::mapKunden(table);
    QCOMPARE(m.problems, problems);
    QVERIFY(m.customers.isEmpty());
}

void TestImport::findsTheFourKindsOfFindings()
{
    QVector<Kundensatz> customers = {
        customer(1, "Anna", "Bäcker", 0, 10.0),
        customer(2, "Jürgen", "Müller", 1, 12.345),
        customer(3, "Sabine", "Schröder", 99, 0.0, false), // names nobody
        customer(4, "Björn", "Größer", 4),                 // his own recruiter
        customer(5, "Käthe", "Schäfer", 7),                // leads into the circle, not on it
        customer(6, "Lukas", "Hoffmann", 8, 0.001),        // circle 6 -> 8 -> 7 -> 6
        customer(7, "Marie", "Köhler", 6, 0.0, false),
        customer(8, "Felix", "Zöllner", 7),
        customer(9, "Lena", "Fuß", 10), // circle 9 -> 10 -> 9
        customer(10, "Tobias", "Krämer", 9, 0.0, false),
        customer(11, "Jana", "Lößer", -2), // names nobody
    };
    const import::Findings f = import::check(customers);
    QCOMPARE(f.total, 11);
    QCOMPARE(f.active, 8);
    QCOMPARE(f.inactive, 3);
    QCOMPARE(f.unknownRecruiter, (QVector<qint32>{3, 11}));
    QCOMPARE(f.ownRecruiter, (QVector<qint32>{4}));
    QCOMPARE(f.circles, (QVector<QVector<qint32>>{{6, 8, 7}, {9, 10}}));
    QCOMPARE(f.oddPrices, (QVector<qint32>{2, 6}));

    const import::Findings none = import::check({customer(1, "A", "B"), customer(2, "C", "D", 1)});
    QVERIFY(none.unknownRecruiter.isEmpty() && none.ownRecruiter.isEmpty() &&
            none.circles.isEmpty() && none.oddPrices.isEmpty());
}

void TestImport::oddPrices_data()
{
    QTest::addColumn<double>("preis");
    QTest::addColumn<bool>("odd");
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("whole euros") << 100.0 << false;
    QTest::newRow("cents without exact binary form") << 99.99 << false;
    QTest::newRow("a sum that shows as 0,3") << 0.1 + 0.2 << false;
    QTest::newRow("negative cents") << -4.25 << false;
    QTest::newRow("very large") << 1e20 << false;
    QTest::newRow("a tenth of a cent") << 12.345 << true;
    QTest::newRow("tiny, exponent form") << 1.5e-7 << true;
    QTest::newRow("currency's four places") << 1.2345 << true;
}

void TestImport::oddPrices()
{
    QFETCH(double, preis);
    QFETCH(bool, odd);
    QCOMPARE(import::isOddPrice(preis), odd);
}

void TestImport::reportText()
{
    const QVector<Kundensatz> customers = {
        customer(1, "Anna", "Bäcker", 3, 12.345), customer(2, "Jürgen", "Müller", 2),
        customer(3, "Sabine", "Schröder", 1, 0.0, false), customer(4, "", "", 9)};
    QCOMPARE(import::reportText(customers, import::check(customers), {"Telefon", "Fax"}),
             QStringLiteral("Kunden: 4, davon aktiv: 3, inaktiv: 1\n"
                            "\n"
                            "Von nennt keine vorhandene ID (so übernommen): 1\n"
                            "  ID 4: Von 9\n"
                            "\n"
                            "Eigener Werber (Von gleich ID): 1\n"
                            "  ID 2 Jürgen Müller\n"
                            "\n"
                            "Werbekreise (Kunde → sein Werber): 1\n"
                            "  ID 1 Anna Bäcker → ID 3 Sabine Schröder → ID 1\n"
                            "\n"
                            "Preise, die keine ganzen Cent sind: 1\n"
                            "  ID 1 Anna Bäcker: 12,345\n"
                            "\n"
                            "Nicht übernommene Spalten: Telefon, Fax\n"));
    const QVector<Kundensatz> clean = {customer(1, "Anna", "Bäcker")};
    QVERIFY(import::reportText(clean, import::check(clean))
                .endsWith(QStringLiteral("Preise, die keine ganzen Cent sind: keine\n")));
}

void TestImport::writesOneTransactionAndRefusesAnExistingFile()
{
    QVector<Kundensatz> customers = {customer(1, "Anna", "Bäcker"),
                                     customer(2, "Jürgen", "Müller", 1, 120.5, false)};
    customers[1].Bemerkung = QStringLiteral("Großkunde; \"treu\"");
    customers[0].Am = QDate();
    store::Result made = store::createStoreFile(env().dbPath(), customers);
    QVERIFY2(made, qPrintable(made.error.description));
    QCOMPARE(customerLines(readRows(env().dbPath())), customerLines(customers));
    QVERIFY(env().open()); // the program takes the file as it is

    const QByteArray before = fileContents(env().dbPath());
    made = store::createStoreFile(env().dbPath(), customers);
    QVERIFY(!made);
    QVERIFY(made.error.description.contains(QStringLiteral("gibt es schon")));
    QCOMPARE(fileContents(env().dbPath()), before);

    // The table's checks refuse the last row: no row, and no file, stays.
    customers.append(customer(3, QString(21, QLatin1Char('x')), "Zu lang"));
    const QString other = env().path(QStringLiteral("other.mdb"));
    made = store::createStoreFile(other, customers);
    QVERIFY(!made);
    QVERIFY(made.error.description.contains(QStringLiteral("ID 3")));
    QVERIFY(!QFile::exists(other));
    QVERIFY(!QFile::exists(other + QStringLiteral("-journal")));
}

void TestImport::importWritesNewStoreOrNothing()
{
    const QString jet = jetFixture("empty.mdb");
    const QString target = env().path(QStringLiteral("neu.mdb"));
    {
        FakeReader reader(
            oldTable({oldRow(2, "Jürgen", "Müller", 1), oldRow(1, "Anna", "Bäcker")}));
        const import::Outcome o = import::importJetFile(jet, target);
        QVERIFY2(o.ok, qPrintable(o.problems.join('\n')));
        QVERIFY(o.report.startsWith(QStringLiteral("Kunden: 2, davon aktiv: 2, inaktiv: 0\n")));
        QCOMPARE(readRows(target).size(), 2);
        QCOMPARE(readRows(target).first().Vorname, QStringLiteral("Anna"));
        QCOMPARE(filesIn(env().folder()), QStringList{"neu.mdb"});

        const QByteArray before = fileContents(target);
        const import::Outcome again = import::importJetFile(jet, target);
        QVERIFY(!again.ok);
        QCOMPARE(again.problems.size(), 1);
        QVERIFY(again.problems[0].contains(QStringLiteral("gibt es schon")));
        QCOMPARE(fileContents(target), before);
    }
    FakeReader refused(oldTable({oldRow(1, "Anna", "Bäcker"), oldRow(1, "Anna", "Bäcker")}));
    const QString second = env().path(QStringLiteral("zweit.mdb"));
    const import::Outcome o = import::importJetFile(jet, second);
    QVERIFY(!o.ok);
    QCOMPARE(o.problems, QStringList{"ID 1: Die ID kommt 2-mal vor."});
    QCOMPARE(filesIn(env().folder()), QStringList{"neu.mdb"});
}

void TestImport::toolRefusesAndLeavesNoFile_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<bool>("newExists");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("not a Jet file") << "text.mdb" << false << 1 << "ist keine Jet-Datei.";
    QTest::newRow("Jet 3 without Kunden")
        << jetFixture("testV1997.mdb") << false << 1 << "enthält keine Tabelle Kunden.";
    QTest::newRow("Jet 4 without any table")
        << jetFixture("empty.mdb") << false << 1 << "enthält keine Tabelle Kunden.";
    QTest::newRow("missing old file") << "fehlt.mdb" << false << 1 << "gibt es nicht.";
    QTest::newRow("existing new file")
        << jetFixture("empty.mdb") << true << 1 << "gibt es schon; sie wird nicht überschrieben.";
}

void TestImport::toolRefusesAndLeavesNoFile()
{
    QFETCH(QString, old);
    QFETCH(bool, newExists);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);
    QVERIFY(writeFile(env().path(QStringLiteral("text.mdb")), "ID;Vorname\n1;Anna\n"));
    const QString target = env().path(QStringLiteral("neu.mdb"));
    if (newExists)
        QVERIFY(store::createStoreFile(target));
    const QStringList before = filesIn(env().folder());
    const QByteArray targetBefore = fileContents(target);

    const ToolRun run =
        runTool({QStringLiteral("import"), QDir(env().folder()).absoluteFilePath(old), target});
    QCOMPARE(run.exitCode, exitCode);
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty() && lines.first().endsWith(firstLine), qPrintable(run.err));
    QCOMPARE(lines.last(), QStringLiteral("ravelon-db: Es wurde nichts übernommen."));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(filesIn(env().folder()), before);
    QCOMPARE(fileContents(target), targetBefore);

    QCOMPARE(runTool({QStringLiteral("import"), old}).exitCode, 2);
}

void TestImport::conversionSurvivesAStopBetweenAnyTwoSteps_data()
{
    QTest::addColumn<int>("stopAfter"); // -1: no stop
    QTest::addColumn<QStringList>("filesAfterStop");
    QTest::addColumn<QStringList>("filesAfterRestart");
    const QStringList done = {"Daten-alt.mdb", "Daten.mdb"};
    QTest::newRow("no stop") << -1 << done << done;
    QTest::newRow("after the check")
        << int(import::Step::Checked) << QStringList{"Daten.mdb"} << done;
    QTest::newRow("after the new store is written")
        << int(import::Step::NewStoreWritten) << QStringList{"Daten-neu-*.tmp", "Daten.mdb"}
        << QStringList{"Daten-alt.mdb", "Daten-neu-*.tmp", "Daten.mdb"};
    QTest::newRow("after the old file is kept")
        << int(import::Step::OldFileKept)
        << QStringList{"Daten-alt.mdb", "Daten-neu-*.tmp", "Daten.mdb"}
        << QStringList{"Daten-alt-2.mdb", "Daten-alt.mdb", "Daten-neu-*.tmp", "Daten.mdb"};
    QTest::newRow("after the new store took the name")
        << int(import::Step::Replaced) << done << done;
}

void TestImport::conversionSurvivesAStopBetweenAnyTwoSteps()
{
    QFETCH(int, stopAfter);
    QFETCH(QStringList, filesAfterStop);
    QFETCH(QStringList, filesAfterRestart);
    const QByteArray jetBytes = fileContents(jetFixture("testUnicodeCompV2003.mdb"));
    QVERIFY(writeFile(env().dbPath(), jetBytes));
    const jet::Table table =
        oldTable({oldRow(1, "Anna", "Bäcker"), oldRow(2, "Jürgen", "Müller", 1)});
    FakeReader reader(table);

    // Every moment: the old name holds the old file or the whole new store, and
    // the old file's bytes are somewhere.
    auto safe = [&] {
        const QByteArray now = fileContents(env().dbPath());
        const bool oldInPlace = now == jetBytes;
        const bool newInPlace = !oldInPlace && readRows(env().dbPath()).size() == 2;
        bool oldSomewhere = oldInPlace;
        for (const QString& name : QDir(env().folder()).entryList({"Daten-alt*.mdb"}))
            oldSomewhere = oldSomewhere || fileContents(env().path(name)) == jetBytes;
        return (oldInPlace || newInPlace) && oldSomewhere;
    };
    const import::Outcome first = import::convertInPlace(
        env().dbPath(), [&](import::Step step) { return int(step) != stopAfter; });
    QCOMPARE(first.ok, stopAfter < 0);
    QCOMPARE(filesIn(env().folder()), filesAfterStop);
    QVERIFY(safe());

    // The next start finds the old file (and converts it again) or the new store.
    if (store::isJetFile(env().dbPath())) {
        const import::Outcome again = import::convertInPlace(env().dbPath());
        QVERIFY2(again.ok, qPrintable(again.problems.join('\n')));
    }
    QCOMPARE(filesIn(env().folder()), filesAfterRestart);
    QVERIFY(safe());
    QVERIFY(!store::isJetFile(env().dbPath()));
    QVERIFY(env().open());
    QCOMPARE(readRows(env().dbPath()).size(), 2);
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
