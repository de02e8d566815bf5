#include "support/files.h"
#include "support/fixture.h"
#include "support/payoutdata.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/payout/filerun.h"
#include "core/payout/statement.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

using payoutdata::ledgerOf;

// A small tree, its items at the default rates 7, 4, 3 and 2 %:
//   1 Anna       2 on line 1 (14,00), 4 on 1 (2,10), 3 on 2 (2,00), 5 on 3 (30,00)
//   2 Bernd      3 on line 1 (3,50), 5 on 2 (40,00)
//   3 Clara      5 on line 1 (70,00)
//   4 Dieter, 5 Emil: no recruits
// The first run books 7 items, 161,60 €, and pays Anna 48,10, Bernd 43,50 and
// Clara 70,00.
QList<Kundensatz> tree()
{
    return {customer(1, "Anna", "Adler", 0, 100), customer(2, "Bernd", "Baum", 1, 200),
            customer(3, "Clara", "Christ", 2, 50), customer(4, "Dieter", "Dorn", 1, 30),
            customer(5, "Emil", "Eck", 3, 1000)};
}

// Makes run 2 change what run 1 booked: Dieter leaves (Anna's 2,10 drops)
// and Bernd pays 300 instead of 200 (Anna's 14,00 becomes 21,00).
bool changeTheTree(const QString& path)
{
    return runSql(path, {"UPDATE Kunden SET Active = 0 WHERE ID = 4",
                         "UPDATE Kunden SET Preis = 300 WHERE ID = 2"});
}

// The statement or list as the tool prints it without --crlf: every line
// ending with LF.
QByteArray withLf(QString text)
{
    return (text.remove(u'\r') + u'\n').toUtf8();
}

// The text of each page of a PDF file.
QStringList pdfPages(const QString& path)
{
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

class TestPayoutTool : public Fixture
{
    Q_OBJECT

private:
    QString store() { return env().dbPath(); }
    QString settings() { return env().path("settings"); }
    ToolRun run(const QStringList& args) { return runTool(args, settings()); }
    // The tree in a store file with its first run booked on 31.12.2026.
    bool arrangeFirstRun();

private slots:
    void init();
    void settleBooksOnceAndDryRunsBookNothing();
    void settleTakesTodayWithoutDate();
    void settleNamesPricesItCannotValue();
    void minimumOfTheCallIsRecordedWithTheRun();
    void runsListCancelledAndCancellations();
    void statementIsTheLedgersText_data();
    void statementIsTheLedgersText();
    void payoutsAsTextAndCsv();
    void cancelOnlyTheCancellableRun_data();
    void cancelOnlyTheCancellableRun();
    void refusalsLeaveTheFileAsItWas_data();
    void refusalsLeaveTheFileAsItWas();
    void pdfHasOneRecruiterAPage();
};

void TestPayoutTool::init()
{
    Fixture::init();
    QVERIFY(store::createStoreFile(store(), tree()));
}

bool TestPayoutTool::arrangeFirstRun()
{
    const ToolRun r = run({"settle", store(), "--date", "31.12.2026"});
    if (r.exitCode != 0)
        qWarning() << r.err;
    return r.exitCode == 0;
}

void TestPayoutTool::settleBooksOnceAndDryRunsBookNothing()
{
    const QByteArray before = fileContents(store());
    const ToolRun dry = run({"settle", store(), "--dry-run", "--date", "31.12.2026"});
    QCOMPARE(dry.exitCode, 0);
    QCOMPARE(dry.outText(), "Probelauf für den Lauf Nr. 1 vom 31.12.2026:\n"
                            "Posten: 7 neu, 0 geändert, 0 entfällt, zusammen 161,60 €\n"
                            "Auszahlungen: 3 Empfänger, zusammen 161,60 € (Mindestbetrag 0,01 €)\n"
                            "Es wurde nichts gebucht.\n");
    QCOMPARE(fileContents(store()), before);

    const ToolRun booked = run({"settle", store(), "--date=31.12.2026"});
    QCOMPARE(booked.exitCode, 0);
    QCOMPARE(booked.err, QString());
    QCOMPARE(booked.outText(),
             "Der Lauf Nr. 1 vom 31.12.2026 ist gebucht.\n"
             "Posten: 7 neu, 0 geändert, 0 entfällt, zusammen 161,60 €\n"
             "Auszahlungen: 3 Empfänger, zusammen 161,60 € (Mindestbetrag 0,01 €)\n");
    const payout::LedgerRead first = ledgerOf(store());
    QCOMPARE(first.ledger.laeufe.size(), 1);
    QCOMPARE(first.ledger.posten.size(), size_t(7));
    QCOMPARE(first.ledger.auszahlungen.size(), size_t(3));
    // No mark of the tool is left beside the file.
    QCOMPARE(QDir(env().folder()).entryList({"*.inuse.*"}, QDir::Files), QStringList());

    // Everything is booked and paid: a second run has nothing to book.
    const ToolRun again = run({"settle", store(), "--date", "31.12.2026"});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.outText(), "Es gibt nichts zu buchen; es wurde kein Lauf angelegt.\n");
    QCOMPARE(ledgerOf(store()).ledger.laeufe.size(), 1);

    // A change books its corrections; the dry run says so first.
    QVERIFY(changeTheTree(store()));
    const ToolRun corrected = run({"settle", store(), "--dry-run", "--date", "15.1.2027"});
    QCOMPARE(corrected.exitCode, 0);
    QVERIFY2(corrected.outText().contains("Posten: 0 neu, 1 geändert, 1 entfällt, zusammen 4,90 €\n"
                                          "Auszahlungen: 1 Empfänger, zusammen 4,90 €"),
             corrected.out.constData());
    QCOMPARE(ledgerOf(store()).ledger.laeufe.size(), 1);
}

void TestPayoutTool::settleTakesTodayWithoutDate()
{
    const ToolRun r = run({"settle", store()});
    QCOMPARE(r.exitCode, 0);
    const payout::LedgerRead read = ledgerOf(store());
    QCOMPARE(read.ledger.laeufe.size(), 1);
    QCOMPARE(read.ledger.laeufe.first().Datum, QDate::currentDate());
}

// A file made before the price had its check may hold a text there; its
// customers are named, and the rest is booked.
void TestPayoutTool::settleNamesPricesItCannotValue()
{
    const QString old = env().path("alt.mdb");
    QVERIFY(runSql(old, {"CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER NOT NULL "
                         "DEFAULT 1, Anrede TEXT, Vorname TEXT, Nachname TEXT, KundenNummer "
                         "TEXT, Preis REAL NOT NULL DEFAULT 0, Bemerkung TEXT, Am TEXT, Von "
                         "INTEGER NOT NULL DEFAULT 0)",
                         "INSERT INTO Kunden VALUES (1, 1, 'Herr', 'A', 'B', 'K1', 100, NULL, "
                         "NULL, 0), (2, 1, 'Herr', 'C', 'D', 'K2', 'viel', NULL, NULL, 1), "
                         "(3, 1, 'Frau', 'E', 'F', 'K3', 50, NULL, NULL, 1), (4, 1, 'Frau', "
                         "'G', 'H', 'K4', '', NULL, NULL, 3)"}));
    const ToolRun r = run({"settle", old, "--date", "31.12.2026"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.outText(), "Der Lauf Nr. 1 vom 31.12.2026 ist gebucht.\n"
                          "Posten: 1 neu, 0 geändert, 0 entfällt, zusammen 3,50 €\n"
                          "Auszahlungen: 1 Empfänger, zusammen 3,50 € (Mindestbetrag 0,01 €)\n"
                          "Die Preise der Kunden mit den IDs 2, 4 sind keine Zahlen oder zu groß; "
                          "für ihre Käufe wird nichts gebucht.\n");
}

void TestPayoutTool::minimumOfTheCallIsRecordedWithTheRun()
{
    // Bernd's 43,50 stays below 45 €: he is carried, the others are paid.
    const ToolRun r = run({"settle", store(), "--date", "31.12.2026", "--minimum", "45"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.outText().contains("Auszahlungen: 2 Empfänger, zusammen 118,10 € (Mindestbetrag "
                                  "45,00 €)"),
             r.out.constData());
    const payout::LedgerRead read = ledgerOf(store());
    QCOMPARE(read.ledger.laeufe.first().Mindestbetrag, qint64(4500));
    QCOMPARE(read.ledger.auszahlungen.size(), size_t(2));
    // The stored minimum is the run's alone: the next run goes by the stored one.
    QCOMPARE(read.vorgaben.Mindestbetrag, payout::Vorgaben::DefaultMinimum);
    const ToolRun next = run({"settle", store(), "--date", "31.12.2026"});
    QVERIFY2(next.outText().contains("Auszahlungen: 1 Empfänger, zusammen 43,50 €"),
             next.out.constData());
}

void TestPayoutTool::runsListCancelledAndCancellations()
{
    const ToolRun none = run({"runs", store()});
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.outText(), "Es gibt noch keinen Auszahlungslauf.\n");

    QVERIFY(arrangeFirstRun());
    QVERIFY(changeTheTree(store()));
    QCOMPARE(run({"settle", store(), "--date", "15.01.2027"}).exitCode, 0);
    QCOMPARE(run({"cancel", store(), "2", "--date", "20.01.2027"}).exitCode, 0);
    const ToolRun r = run({"runs", store()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.outText(), "Nr.  Datum       Empfänger  Ausgezahlt\n"
                          "  1  31.12.2026          3      161,60\n"
                          "  2  15.01.2027          1        4,90  storniert durch den Lauf Nr. 3\n"
                          "  3  20.01.2027          1       -4,90  Storno des Laufs Nr. 2\n");
}

void TestPayoutTool::statementIsTheLedgersText_data()
{
    QTest::addColumn<QStringList>("call"); // after "statement DATEI 1"
    QTest::addColumn<qint32>("recipient"); // 0: all of the run
    QTest::addColumn<bool>("crlf");
    QTest::newRow("all, with form feeds") << QStringList{} << 0 << false;
    QTest::newRow("all, the preview's bytes") << QStringList{"--crlf"} << 0 << true;
    QTest::newRow("by customer number") << QStringList{"K2"} << 2 << false;
    QTest::newRow("by internal ID") << QStringList{"3"} << 3 << false;
    QTest::newRow("one, the preview's bytes") << QStringList{"--crlf", "K1"} << 1 << true;
}

// The tool prints what the preview shows: the statements made from the
// ledger alone, with the business's lines of the settings.
void TestPayoutTool::statementIsTheLedgersText()
{
    QFETCH(QStringList, call);
    QFETCH(qint32, recipient);
    QFETCH(bool, crlf);
    QVERIFY(arrangeFirstRun());
    payout::Vorgaben vorgaben;
    vorgaben.Firma = {"Muster GmbH", "Hauptstraße 1", "", "12345 Musterstadt"};
    QVERIFY(payout::writeFileVorgaben(store(), vorgaben));
    const payout::LedgerRead read = ledgerOf(store());
    const QString expected = recipient == 0
                                 ? payout::allStatementsText(read.ledger, read.vorgaben, 1)
                                 : payout::statementText(read.ledger, read.vorgaben, 1, recipient);
    QVERIFY(expected.contains("Muster GmbH"));
    QCOMPARE(expected.count(payout::PageBreak), recipient == 0 ? 2 : 0);
    const ToolRun r = run(QStringList{"statement", store(), "1"} + call);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, crlf ? expected.toUtf8() : withLf(expected));
}

void TestPayoutTool::payoutsAsTextAndCsv()
{
    QVERIFY(arrangeFirstRun());
    const payout::LedgerRead read = ledgerOf(store());
    const ToolRun text = run({"payouts", store(), "1"});
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(text.out, withLf(payout::payoutListText(read.ledger, read.vorgaben, 1)));
    QVERIFY(text.outText().contains("161,60"));
    const ToolRun csv = run({"payouts", store(), "1", "--csv"});
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(csv.out, payout::payoutListCsv(read.ledger, 1));
    QVERIFY(csv.out.endsWith("Summe;;;161,60\r\n"));
}

void TestPayoutTool::cancelOnlyTheCancellableRun_data()
{
    // Runs 1 and 2 are booked, then the cancellations of the table run one
    // after another: the number each names, its exit code, and what it says.
    QTest::addColumn<QList<int>>("cancels");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");
    QTest::newRow("the latest") << QList<int>{2} << 0
                                << "Der Lauf Nr. 2 ist storniert durch den Lauf Nr. 3 vom ";
    QTest::newRow("an earlier one")
        << QList<int>{1} << 1
        << "ravelon-db: Nach dem Lauf Nr. 1 gibt es einen späteren. Stornieren lässt sich nur "
           "der Lauf Nr. 2, der letzte, der weder storniert noch selbst ein Storno ist.\n";
    QTest::newRow("one that is not there")
        << QList<int>{7} << 1
        << "ravelon-db: Einen Lauf Nr. 7 gibt es nicht. Stornieren lässt sich nur der Lauf Nr. 2";
    QTest::newRow("a cancellation")
        << QList<int>{2, 3} << 1
        << "ravelon-db: Der Lauf Nr. 3 ist selbst ein Storno. Stornieren lässt sich nur der Lauf "
           "Nr. 1";
    QTest::newRow("a cancelled run")
        << QList<int>{2, 2} << 1
        << "ravelon-db: Der Lauf Nr. 2 ist schon durch den Lauf Nr. 3 storniert. Stornieren lässt "
           "sich nur der Lauf Nr. 1";
    QTest::newRow("when none is left")
        << QList<int>{2, 1, 1} << 1
        << "ravelon-db: Es gibt keinen Lauf, der storniert werden kann.\n";
}

void TestPayoutTool::cancelOnlyTheCancellableRun()
{
    QFETCH(QList<int>, cancels);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    QVERIFY(arrangeFirstRun());
    QVERIFY(changeTheTree(store()));
    QCOMPARE(run({"settle", store(), "--date", "15.01.2027"}).exitCode, 0);
    const int last = cancels.takeLast();
    for (int nr : cancels)
        QCOMPARE(run({"cancel", store(), QString::number(nr), "--date", "20.01.2027"}).exitCode, 0);
    const payout::LedgerRead before = ledgerOf(store());
    const ToolRun r = run({"cancel", store(), QString::number(last), "--date", "20.01.2027"});
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? r.outText() : r.err).startsWith(told), qPrintable(r.err));
    const payout::LedgerRead after = ledgerOf(store());
    if (exitCode != 0) {
        QCOMPARE(after.ledger.laeufe.size(), before.ledger.laeufe.size());
        return;
    }
    // The cancellation books the opposite of run 2's two items and payout.
    QVERIFY2(r.outText().contains("Posten: 2 zurückgebucht, zusammen -4,90 €\n"
                                  "Auszahlungen: 1 zurückgebucht, zusammen -4,90 €\n"),
             r.out.constData());
    QCOMPARE(after.ledger.laeufe.size(), 3);
    QCOMPARE(after.ledger.laeufe.last().Storno, 2);
    QCOMPARE(after.ledger.cancellable(), 1);
}

enum class Setup
{
    None,
    InUse,       // another program holds its mark beside the file
    PdfExists,   // the PDF's name is taken
    EmptyLedger, // no run yet
};
Q_DECLARE_METATYPE(Setup)

void TestPayoutTool::refusalsLeaveTheFileAsItWas_data()
{
    // DB stands for the store, PDF for a file beside it. The store has run 1
    // of 31.12.2026 unless the setup says otherwise.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told"); // the first line, after "ravelon-db: "
    const auto row = [](const char* name, const QStringList& args, Setup setup, int exitCode,
                        const QString& told) {
        QTest::newRow(name) << args << setup << exitCode << told;
    };
    row("a date before the latest run's", {"settle", "DB", "--date", "30.12.2026"}, Setup::None, 1,
        "Der 30.12.2026 liegt vor dem Datum des letzten Laufs Nr. 1 vom 31.12.2026.");
    row("a date the calendar lacks", {"settle", "DB", "--date", "31.02.2027"}, Setup::None, 2,
        "Das Datum 31.02.2027 ist kein Datum; geben Sie es als TT.MM.JJJJ an, z. B. 31.12.2026.");
    row("a text that is no date", {"cancel", "DB", "1", "--date", "morgen"}, Setup::None, 2,
        "Das Datum morgen ist kein Datum; geben Sie es als TT.MM.JJJJ an, z. B. 31.12.2026.");
    row("a minimum with a third place", {"settle", "DB", "--minimum", "0,001"}, Setup::None, 2,
        "Ungültiger Mindestbetrag ! Ein Betrag in Euro hat höchstens zwei Stellen nach dem "
        "Komma.");
    row("a negative minimum", {"settle", "DB", "--dry-run", "--minimum=-5"}, Setup::None, 2,
        "Ungültiger Mindestbetrag ! Der Mindestbetrag kann nicht negativ sein.");
    row("a minimum of nothing", {"settle", "DB", "--minimum", "0"}, Setup::None, 2,
        "Ungültiger Mindestbetrag ! Der Mindestbetrag muss zwischen 0,01 € und 1.000.000,00 € "
        "liegen.");
    row("rates that are none", {"settle", "DB", "--rates", "7;4;3"}, Setup::None, 2,
        "Ungültige Sätze");
    row("settle while the file is in use", {"settle", "DB", "--date", "01.01.2027"}, Setup::InUse,
        1, "Die Datei DB ist in Ravelon geöffnet: ");
    row("cancel while the file is in use", {"cancel", "DB", "1"}, Setup::InUse, 1,
        "Die Datei DB ist in Ravelon geöffnet: ");
    row("a run number that is none", {"statement", "DB", "eins"}, Setup::None, 2,
        "Die Laufnummer eins ist keine ganze Zahl ab 1.");
    row("a run that is not there", {"payouts", "DB", "4"}, Setup::None, 1,
        "Einen Lauf Nr. 4 gibt es nicht; der letzte ist der Lauf Nr. 1.");
    row("a run before any", {"statement", "DB", "1"}, Setup::EmptyLedger, 1,
        "Es gibt noch keinen Auszahlungslauf.");
    row("a recruiter without a statement in the run", {"statement", "DB", "1", "K4"}, Setup::None,
        1,
        "Im Lauf Nr. 1 gibt es keine Abrechnung für den Kunden mit der "
        "Kundennummer K4.");
    row("a PDF that is there", {"statement", "DB", "1", "--pdf", "PDF"}, Setup::PdfExists, 1,
        "Die Datei PDF gibt es schon; sie wird nicht überschrieben.");
    row("a PDF with a text", {"statement", "DB", "1", "--pdf", "PDF", "--crlf"}, Setup::None, 2,
        "--pdf und --crlf schließen einander aus.");
}

void TestPayoutTool::refusalsLeaveTheFileAsItWas()
{
    QFETCH(QStringList, args);
    QFETCH(Setup, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    if (setup != Setup::EmptyLedger)
        QVERIFY(arrangeFirstRun());
    const QString pdf = env().path("Abrechnungen.pdf");
    store::UseMark mark;
    if (setup == Setup::InUse)
        QVERIFY(mark.take(store()));
    if (setup == Setup::PdfExists)
        QVERIFY(writeFile(pdf, "keep me"));
    for (QString& a : args)
        a = a == "DB" ? store() : a == "PDF" ? pdf : a;
    told.replace("DB", store()).replace("PDF", pdf);
    const QStringList filesBefore = QDir(env().folder()).entryList(QDir::Files);
    const QByteArray before = fileContents(store());

    const ToolRun r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.startsWith("ravelon-db: " + told), qPrintable(r.err));
    if (exitCode == 2)
        QVERIFY2(r.err.contains("\nAufruf: ravelon-db " + args.first() + ' '), qPrintable(r.err));
    QCOMPARE(fileContents(store()), before);
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files), filesBefore);
    if (setup == Setup::PdfExists)
        QCOMPARE(fileContents(pdf), QByteArray("keep me"));
}

void TestPayoutTool::pdfHasOneRecruiterAPage()
{
    QVERIFY(arrangeFirstRun());
    const QString all = env().path("Abrechnungen Nr. 1.pdf");
    const ToolRun r = run({"statement", store(), "1", "--pdf", all});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.outText(), "Die Datei " + all + " ist angelegt: 3 Abrechnungen des Laufs Nr. 1.\n");
    // The owner's alone, as every file the programs make.
    QCOMPARE(QFile::permissions(all) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
    const QStringList pages = pdfPages(all);
    QCOMPARE(pages.size(), 3);
    const QStringList recipients{"Kunde K1", "Kunde K2", "Kunde K3"};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(pages[i].contains("Abrechnung Nr. 1 vom 31.12.2026"), qPrintable(pages[i]));
        for (int j = 0; j < 3; ++j)
            QCOMPARE(pages[i].contains(recipients[j]), i == j);
    }
    QVERIFY(pages[1].contains("Herr Bernd Baum"));

    const QString one = env().path("Clara.pdf");
    QCOMPARE(run({"statement", store(), "1", "K3", "--pdf", one}).exitCode, 0);
    const QStringList clara = pdfPages(one);
    QCOMPARE(clara.size(), 1);
    QVERIFY(clara.first().contains("Kunde K3"));
}

QTEST_MAIN(TestPayoutTool)
#include "tst_payouttool.moc"
