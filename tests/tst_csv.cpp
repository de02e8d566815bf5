#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include <QTest>

namespace {

// A whole file as the tool writes it: the byte order mark, then the text.
QByteArray file(const QString& text)
{
    return "\xEF\xBB\xBF" + text.toUtf8();
}

} // namespace

// What a spreadsheet receives from "ravelon-db export" and "overview --csv":
// text fields without control characters and never as a formula, number
// fields as numbers.
class TestCsv : public Fixture
{
    Q_OBJECT

private slots:
    void textFieldsReachTheSpreadsheetAsText_data();
    void textFieldsReachTheSpreadsheetAsText();
    void everyColumnHasItsKind();
};

void TestCsv::textFieldsReachTheSpreadsheetAsText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written"); // the field as it stands in the file

    QTest::newRow("=") << "=1+1"
                       << "'=1+1";
    QTest::newRow("+") << "+SUM(A1)"
                       << "'+SUM(A1)";
    QTest::newRow("- in a text") << "-5"
                                 << "'-5";
    QTest::newRow("@") << "@x"
                       << "'@x";
    QTest::newRow("tab") << "\tx"
                         << "'\tx";
    QTest::newRow("CR, quoted") << "\rx"
                                << "\"'\rx\"";
    QTest::newRow("quoted formula") << "=A1;\"B\""
                                    << "\"'=A1;\"\"B\"\"\"";
    QTest::newRow("terminal escape") << "a\x1b[31mb"
                                     << "a[31mb";
    QTest::newRow("other controls") << QString("a\x01\x7f") + QChar(0x9B) + "b"
                                    << "ab";
    QTest::newRow("control before =") << "\x07=1+1"
                                      << "'=1+1";
    QTest::newRow("inner tab and line break") << "a\tb\nc"
                                              << "\"a\tb\nc\"";
    QTest::newRow("plain") << "Anna"
                           << "Anna";
    QTest::newRow("inner =") << "a=b"
                             << "a=b";
    QTest::newRow("not a C1 control") << "20°C;§"
                                      << "\"20°C;§\"";
    QTest::newRow("umlaut") << "Jürgen-Bäcker"
                            << "Jürgen-Bäcker";
}

void TestCsv::textFieldsReachTheSpreadsheetAsText()
{
    QFETCH(QString, stored);
    QFETCH(QString, written);
    // The recruit makes customer 1 one of the overview's entries.
    QVERIFY(env().createStore({customer(1, "Vera", stored), customer(2, "B", "Y", 1, 100.0)}));

    const ToolRun exported = runTool({"export", env().dbPath()});
    QCOMPARE(exported.exitCode, 0);
    const QString exportLine = "\r\n1;1;Herr;Vera;" + written + ";K1;0;;01.01.2024;0\r\n";
    QVERIFY2(exported.outText().contains(exportLine), qPrintable(exported.outText()));

    const ToolRun overview = runTool({"overview", env().dbPath(), "--csv"}, env().path("settings"));
    QCOMPARE(overview.exitCode, 0);
    QCOMPARE(overview.out, file("K1;Vera;" + written + ";7\r\nGesamtkosten;;;7\r\n"));
}

// Every text column is guarded, every number column is not: a negative
// price and a negative refund stay numbers. The table is one made by
// another program, without the checks, so that Am can hold a text that is
// no date.
void TestCsv::everyColumnHasItsKind()
{
    QVERIFY(runSql(
        env().dbPath(),
        {"CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER NOT NULL DEFAULT 1, "
         "Anrede TEXT, Vorname TEXT, Nachname TEXT, KundenNummer TEXT, "
         "Preis REAL NOT NULL DEFAULT 0, Bemerkung TEXT, Am TEXT, Von INTEGER NOT NULL DEFAULT 0)",
         "INSERT INTO Kunden VALUES (1, 1, '=A', '=V', '=N', '=K', -5, '=B', '=D', 0)",
         "INSERT INTO Kunden VALUES (2, 1, 'Herr', 'B', 'Y', 'K2', -100, NULL, '2024-01-01', 1)"}));

    const ToolRun exported = runTool({"export", env().dbPath()});
    QCOMPARE(exported.exitCode, 0);
    QCOMPARE(exported.out,
             file("ID;Active;Anrede;Vorname;Nachname;KundenNummer;Preis;Bemerkung;Am;Von\r\n"
                  "1;1;'=A;'=V;'=N;'=K;-5;'=B;'=D;0\r\n"
                  "2;1;Herr;B;Y;K2;-100;;01.01.2024;1\r\n"));

    const ToolRun overview = runTool({"overview", env().dbPath(), "--csv"}, env().path("settings"));
    QCOMPARE(overview.exitCode, 0);
    QCOMPARE(overview.out, file("'=K;'=V;'=N;-7\r\nGesamtkosten;;;-7\r\n"));
}

QTEST_MAIN(TestCsv)
#include "tst_csv.moc"
