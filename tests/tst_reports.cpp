#include "support/files.h"
#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/toolrun.h"
#include "support/widgets.h"

#include "core/accounting/overview.h"
#include "core/accounting/recruitindex.h"
#include "core/accounting/reportload.h"
#include "core/accounting/structure.h"
#include "core/numbers/numbertext.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "core/store/sampledata.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/output/Form_Drucken.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"
#include "testkit/generatedstore.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

using store::repository;

namespace {

const QString Crlf = QStringLiteral("\r\n");

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

QString joined(const QStringList& lines)
{
    return lines.join(Crlf);
}

// A report as the tool writes it for a terminal: every line, the last one
// too, ends with LF.
QByteArray asTerminal(QString report)
{
    return report.replace(Crlf, QStringLiteral("\n")).append(u'\n').toUtf8();
}

// The 18 empty lines and the heading with today's date.
QStringList structureOpening()
{
    QStringList lines(18, QString());
    lines << blanks(17) + "Strukturübersicht vom " + QDate::currentDate().toString("dd.MM.yyyy");
    return lines;
}

QString overviewHeading()
{
    return blanks(20) + "Kd.-Nr.   Vorname      Nachname         Rückvergütung";
}

void selectRow(Form_Abrechnung* form, int row)
{
    auto* list = widgets::child<QListView>(form, "List1");
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
}

} // namespace

class TestReports : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void structureReport_data();
    void structureReport();
    void structureOnEmptyTableDoesNothing();
    void overviewReport();
    void overviewOfEmptyTable();
    void overviewSumsTheShownTexts();
    void fontsFollowTheLastReport();

    void toolPrintsWhatThePreviewReceives();
    void toolRemovesControlsThePreviewKeeps();
    void toolRatesComeFromStoreOrOption();
    void toolOverviewCsv();
    void toolMatchesTheReportBuilders_data();
    void toolMatchesTheReportBuilders();
    void toolStructureSameThroughTheIndex_data();
    void toolStructureSameThroughTheIndex();
    void toolErrors_data();
    void toolErrors();
    void toolReportsAnOutputThatFails();
};

void TestReports::initTestCase()
{
    fonts::installSubstitutions();
}

void TestReports::structureReport_data()
{
    QTest::addColumn<QList<Kundensatz>>("rows");
    QTest::addColumn<QStringList>("report");

    const Kundensatz top = customer(1, "Otto", "Oben", 0, 50.0);
    QTest::newRow("one recruit")
        << QList<Kundensatz>{top, numbered(customer(2, "Anna", "Berg", 1, 100.0), "1001")}
        << structureOpening() + QStringList{"", blanks(17) + "1001 - Anna Berg - 100 € - 7 €", "",
                                            "", blanks(17) + "Gesamtrückvergütung:  7 €"};
    QTest::newRow("no recruits: the closing line with 0")
        << QList<Kundensatz>{top}
        << structureOpening() + QStringList{"", "", "", blanks(17) + "Gesamtrückvergütung:  0 €"};
    QTest::newRow("inactive customer: the heading only")
        << QList<Kundensatz>{customer(1, "Otto", "Oben", 0, 0.0, false),
                             customer(2, "B", "Y", 1, 100.0)}
        << structureOpening() + QStringList{"", ""};
    QTest::newRow("four lines indented, inactive in brackets")
        << QList<Kundensatz>{top, customer(2, "B", "Y", 1, 100.0, false),
                             customer(3, "C", "Z", 2, 100.0), customer(4, "D", "W", 3, 100.0),
                             customer(5, "E", "V", 4, 12.5)}
        << structureOpening() + QStringList{"",
                                            blanks(17) + "(B Y)",
                                            blanks(30) + "K3 - C Z - 100 € - 4 €",
                                            blanks(43) + "K4 - D W - 100 € - 3",
                                            blanks(56) + "K5 - E V - 12,5 € - 0,24 €",
                                            "",
                                            "",
                                            blanks(17) + "Gesamtrückvergütung:  7,24 €"};
}

void TestReports::structureReport()
{
    QFETCH(QList<Kundensatz>, rows);
    QFETCH(QStringList, report);
    QVERIFY(env().createStore(rows));
    QVERIFY(QTest::qWaitForWindowActive(env().mainWindow()));
    Form_Abrechnung* form = openAccounting(env());
    widgets::click(form, "Cmd_StrukturDrucken");
    Form_Drucken* preview = Windows::instance().loaded<Form_Drucken>();
    QVERIFY(preview);
    QCOMPARE(preview->text(), joined(report));
    QCOMPARE(preview->fontName(), QString("MS Sans Serif"));
    QVERIFY(preview->isVisible());
    QCOMPARE(env().mainWindow()->mdiArea()->activeSubWindow(), preview);
    QCOMPARE(QApplication::focusWidget(), widgets::child<QPlainTextEdit>(preview, "Text1"));
    // A second print-out replaces the first.
    widgets::click(form, "Cmd_StrukturDrucken");
    QCOMPARE(preview->text(), joined(report));
}

void TestReports::structureOnEmptyTableDoesNothing()
{
    QVERIFY(env().createStore());
    Form_Abrechnung* form = openAccounting(env());
    Windows::instance().get<Form_Drucken>()->setFontName("Courier");
    widgets::click(form, "Cmd_StrukturDrucken");
    Form_Drucken* preview = Windows::instance().loaded<Form_Drucken>();
    QVERIFY(!preview->isVisible());
    QCOMPARE(preview->text(), QString());
    QCOMPARE(preview->fontName(), QString("MS Sans Serif"));
}

void TestReports::overviewReport()
{
    QVERIFY(env().createStore({
        numbered(customer(1, "Anna", "Berg", 0, 0.0), "1001"),
        customer(2, "B", "Kind", 1, 100.0),         // earns nothing himself
        customer(3, "C", "Inaktiv", 0, 0.0, false), // inactive: never listed
        customer(4, "D", "Kind", 3, 50.0),
        customer(5, "Dreizehnbuchs", "Lang", 0, 0.0), // pushes his entry one place on
        customer(6, "F", "Kind", 5, 12.5),
        customer(7, "G", "Nur-Inaktive", 0, 0.0), // total 0: no line
        customer(8, "H", "Inaktiv", 7, 100.0, false),
        customer(9, "I", "Null-Preis", 0, 0.0), // total 0: no line
        customer(10, "J", "Kind", 9, 0.0),
    }));
    QVERIFY(QTest::qWaitForWindowActive(env().mainWindow()));
    Form_Abrechnung* form = openAccounting(env());
    selectRow(form, 3);
    const QString anna =
        blanks(20) + "1001" + blanks(6) + "Anna" + blanks(9) + "Berg" + blanks(16) + " 7";
    QCOMPARE(anna.size(), 65);
    const QString lang =
        blanks(20) + "K5" + blanks(8) + "Dreizehnbuchs Lang" + blanks(16) + " 0,84";
    const QString expected = joined(
        {"", overviewHeading(), "", "", anna, lang, "", "", blanks(20) + "Gesamtkosten : 7,84 €"});

    widgets::click(form, "Cmd_Ubersicht");
    Form_Drucken* preview = Windows::instance().loaded<Form_Drucken>();
    QCOMPARE(preview->text(), expected);
    QCOMPARE(preview->fontName(), QString("Courier"));
    QVERIFY(preview->isVisible());
    QCOMPARE(env().mainWindow()->mdiArea()->activeSubWindow(), preview);
    QCOMPARE(QApplication::focusWidget(), widgets::child<QPlainTextEdit>(preview, "Text1"));
    // The accounting window ends on the last customer, drawn.
    QCOMPARE(widgets::selectedRow(form), 9);
    QCOMPARE(widgets::child<QTreeWidget>(form, "TreeView1")->topLevelItem(0)->text(0),
             QString("J Kind"));
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("0"));

    // Once more, with the last row already selected: the same text, not appended.
    selectRow(form, 0);
    widgets::child<QTreeWidget>(form, "TreeView1")->clear();
    selectRow(form, 9);
    widgets::click(form, "Cmd_Ubersicht");
    QCOMPARE(preview->text(), expected);
    QCOMPARE(widgets::selectedRow(form), 9);
}

void TestReports::overviewOfEmptyTable()
{
    QVERIFY(env().createStore());
    Form_Abrechnung* form = openAccounting(env());
    widgets::click(form, "Cmd_Ubersicht");
    Form_Drucken* preview = Windows::instance().loaded<Form_Drucken>();
    QCOMPARE(preview->text(),
             joined({"", overviewHeading(), "", "", "", "", blanks(20) + "Gesamtkosten : 0 €"}));
    QVERIFY(preview->isVisible());
    QCOMPARE(widgets::selectedRow(form), -1);
}

void TestReports::overviewSumsTheShownTexts()
{
    // Each total is 0.33333333333333337, shown as 0,333333333333333: three of
    // the shown texts add up to 0,999999999999999, the totals themselves to 1.
    QList<Kundensatz> rows;
    for (int i = 0; i < 3; ++i) {
        rows << customer(2 * i + 1, "W", QString::number(i), 0, 0.0)
             << customer(2 * i + 2, "R", QString::number(i), 2 * i + 1, 1.0);
    }
    QVERIFY(env().createStore(rows));
    TestEnv::storeRates("33,3333333333333333;0;0;0");
    Form_Abrechnung* form = openAccounting(env());
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("0,333333333333333"));
    widgets::click(form, "Cmd_Ubersicht");
    QVERIFY(Windows::instance().loaded<Form_Drucken>()->text().endsWith(
        "Gesamtkosten : 0,999999999999999 €"));
}

void TestReports::fontsFollowTheLastReport()
{
    QVERIFY(env().createDemo());
    Form_Abrechnung* form = openAccounting(env());
    const struct
    {
        const char* button;
        const char* font;
    } steps[] = {{"Cmd_Ubersicht", "Courier"},
                 {"Cmd_StrukturDrucken", "MS Sans Serif"},
                 {"Cmd_Ubersicht", "Courier"}};
    for (const auto& step : steps) {
        widgets::click(form, step.button);
        QCOMPARE(Windows::instance().loaded<Form_Drucken>()->fontName(), QString(step.font));
    }
}

void TestReports::toolPrintsWhatThePreviewReceives()
{
    QVERIFY(env().createDemo());
    TestEnv::storeRates("7;4;3;2,5");
    const QString configHome = env().path("settings");
    QVERIFY(QFile::exists(configHome + "/Ravelon/Ravelon.ini"));
    Form_Abrechnung* form = openAccounting(env());
    Form_Drucken* preview = Windows::instance().get<Form_Drucken>();

    // With --crlf the preview's bytes; without, the same lines for a
    // terminal, ending with a newline.
    widgets::click(form, "Cmd_Ubersicht");
    const ToolRun overview = runTool({"overview", env().dbPath(), "--crlf"}, configHome);
    QCOMPARE(overview.exitCode, 0);
    QCOMPARE(overview.err, QString());
    QCOMPARE(overview.out, preview->text().toUtf8());
    QVERIFY(!overview.out.endsWith("\n"));
    const ToolRun terminal = runTool({"overview", env().dbPath()}, configHome);
    QCOMPARE(terminal.out, asTerminal(preview->text()));
    QVERIFY(terminal.out.endsWith(" €\n"));
    QVERIFY(!terminal.out.contains('\r'));

    for (int id : {1, 2, 3}) {
        selectRow(form, repository().indexOfId(id));
        widgets::click(form, "Cmd_StrukturDrucken");
        const ToolRun structure =
            runTool({"structure", env().dbPath(), QString::number(id), "--crlf"}, configHome);
        QCOMPARE(structure.exitCode, 0);
        QCOMPARE(structure.out, preview->text().toUtf8());
        // The customer number names the same customer.
        const ToolRun byNumber =
            runTool({"structure", env().dbPath(),
                     repository().records()[repository().indexOfId(id)].KundenNummer},
                    configHome);
        QCOMPARE(byNumber.exitCode, 0);
        QCOMPARE(byNumber.out, asTerminal(preview->text()));
    }
}

// A terminal escape sequence in a name reaches the preview as it was
// entered, but never the terminal; the tool's report is otherwise the same.
void TestReports::toolRemovesControlsThePreviewKeeps()
{
    QVERIFY(env().createStore(
        {customer(1, "Anna", "B\x1b[2J\x1b]0;x\x07"), customer(2, "Eva\x1b[31m", "Y", 1, 100.0)}));
    const QString configHome = env().path("settings");
    Form_Abrechnung* form = openAccounting(env());
    Form_Drucken* preview = Windows::instance().get<Form_Drucken>();
    const auto withoutControls = [](QString text) {
        return text.remove(QChar(0x1B)).remove(QChar(0x07));
    };

    selectRow(form, repository().indexOfId(1));
    widgets::click(form, "Cmd_StrukturDrucken");
    QVERIFY(preview->text().contains("Eva\x1b[31m"));
    const ToolRun structure = runTool({"structure", env().dbPath(), "1"}, configHome);
    QCOMPARE(structure.exitCode, 0);
    QVERIFY(!structure.out.contains('\x1b'));
    QCOMPARE(structure.out, asTerminal(withoutControls(preview->text())));

    widgets::click(form, "Cmd_Ubersicht");
    QVERIFY(preview->text().contains("B\x1b[2J"));
    const ToolRun overview = runTool({"overview", env().dbPath()}, configHome);
    QCOMPARE(overview.exitCode, 0);
    QCOMPARE(overview.out, asTerminal(withoutControls(preview->text())));
    // A carriage return in a name would send the terminal's cursor back over
    // the line: only --crlf keeps it, as the preview has it.
    const QString returning = env().path("cr.mdb");
    QVERIFY(store::createStoreFile(
        returning, {customer(1, "Anna", "B\rX"), customer(2, "Eva", "Y", 1, 100.0)}));
    const ToolRun returned = runTool({"overview", returning}, configHome);
    QVERIFY2(returned.out.contains("BX") && !returned.out.contains('\r'), returned.out.constData());
    QVERIFY(runTool({"overview", returning, "--crlf"}, configHome).out.contains("B\rX"));
}

void TestReports::toolRatesComeFromStoreOrOption()
{
    QVERIFY(sampledata::createDemoStore(env().dbPath()));
    QVERIFY(env().open());
    const QVector<Kundensatz>& records = repository().records();
    const accounting::RecruitIndex& index = accounting::sharedRecruitIndex(store::repository());
    auto expected = [&](const accounting::Rates& rates) {
        return asTerminal(accounting::overviewReport(
            records, accounting::computeOverview(records, index, rates)));
    };
    const accounting::Rates fractional{{7.0, 4.0, 3.0, 2.5}};

    // An empty store: the defaults, and nothing is written.
    const QString emptyHome = env().path("empty-config");
    ToolRun run = runTool({"overview", env().dbPath()}, emptyHome);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expected(accounting::defaultRates()));
    QVERIFY(!QFile::exists(emptyHome));

    run = runTool({"overview", "--rates", "7;4;3;2,5", env().dbPath()}, emptyHome);
    QCOMPARE(run.out, expected(fractional));

    // A line that is no number gets its default; the store stays as it was.
    TestEnv::storeRates("7;4;3;2,5");
    appsettings::setRateText(1, "abc");
    const QString home = env().path("settings");
    const QString ini = home + "/Ravelon/Ravelon.ini";
    const QByteArray before = fileContents(ini);
    run = runTool({"overview", env().dbPath()}, home);
    QCOMPARE(run.out, expected(fractional));
    QVERIFY(QFile::exists(ini));
    QCOMPARE(fileContents(ini), before);
    QCOMPARE(run.err, QString());
}

void TestReports::toolOverviewCsv()
{
    Kundensatz quoted = customer(1, "Jo;hn", "O\"Neil", 0, 0.0);
    quoted.KundenNummer = "K;1";
    Kundensatz broken = customer(3, "Zeile", "eins\nzwei", 0, 0.0);
    QVERIFY(env().createStore(
        {quoted, customer(2, "B", "Y", 1, 12.5), broken, customer(4, "D", "W", 3, 100.0)}));
    ToolRun run = runTool({"overview", env().dbPath(), "--csv"}, env().path("settings"));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("\xEF\xBB\xBF")); // UTF-8 for the spreadsheet
    QCOMPARE(QString::fromUtf8(run.out), QString("\"K;1\";\"Jo;hn\";\"O\"\"Neil\";0,84\r\n"
                                                 "K3;Zeile;\"eins\nzwei\";7\r\n"
                                                 "Gesamtkosten;;;7,84\r\n"));

    // On the demonstration data the CSV's sum is the report's.
    TestEnv demo;
    QVERIFY(sampledata::createDemoStore(demo.dbPath()));
    const QString report =
        QString::fromUtf8(runTool({"overview", demo.dbPath()}, demo.path("settings")).out);
    const QString csv =
        QString::fromUtf8(runTool({"overview", "--csv", demo.dbPath()}, demo.path("settings")).out);
    const QString reportSum = report.section("Gesamtkosten : ", 1).chopped(3); // " €\n"
    QCOMPARE(csv.section("\r\n", -2, -2), "Gesamtkosten;;;" + reportSum);
    int entries = 0;
    for (const QString& line : report.split(u'\n'))
        entries += line.startsWith(blanks(20) + "K-") ? 1 : 0;
    QVERIFY(entries > 10);
    QCOMPARE(csv.count("\r\n"), entries + 1);
}

void TestReports::toolMatchesTheReportBuilders_data()
{
    QTest::addColumn<bool>("vonIndex");
    QTest::addColumn<QList<int>>("ids");
    // In the generated store every 17th customer is inactive, and every third
    // one has no recruiter; customer 1 heads the widest tree.
    const QList<int> ids{1, 17, 1500, 2999, 3000};
    QTest::newRow("without an index on Von") << false << ids;
    QTest::newRow("with an index on Von") << true << ids;
}

// The tool reads only some columns and some customers of the file; its
// reports are still the bytes the report builders make of the whole table.
void TestReports::toolMatchesTheReportBuilders()
{
    QFETCH(bool, vonIndex);
    QFETCH(QList<int>, ids);
    const store::Result made = testkit::createGeneratedStore(env().dbPath(), 3000);
    QVERIFY2(made, qPrintable(made.error.description));
    if (vonIndex) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "von-index");
        db.setDatabaseName(env().dbPath());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("CREATE INDEX KundenVon ON Kunden (Von)"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("von-index");
    }
    QVERIFY(env().open());
    const QVector<Kundensatz>& records = repository().records();
    const accounting::RecruitIndex& index = accounting::sharedRecruitIndex(store::repository());
    const accounting::Rates rates{{7.0, 4.0, 3.0, 2.5}};
    const QString home = env().path("settings");
    const QStringList withRates{"--rates", "7;4;3;2,5"};

    const accounting::Overview overview = accounting::computeOverview(records, index, rates);
    QVERIFY(overview.entries.size() > 100);
    ToolRun run = runTool(QStringList{"overview", env().dbPath()} + withRates, home);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, asTerminal(accounting::overviewReport(records, overview)));
    run = runTool(QStringList{"overview", env().dbPath(), "--csv"} + withRates, home);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, accounting::overviewCsv(records, overview).toUtf8());

    for (int id : ids) {
        const int record = repository().indexOfId(id);
        QVERIFY(record >= 0);
        const accounting::Structure s = accounting::buildStructure(records, index, record, rates);
        QCOMPARE(s.active, id % 17 != 0); // the generated store's rule
        run = runTool(QStringList{"structure", env().dbPath(), QString::number(id)} + withRates,
                      home);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, asTerminal(accounting::structureReport(s, QDate::currentDate())));
        if (id == 1)
            QVERIFY(s.entries.size() > 20);
    }
}

namespace {

// A table without the store's checks, which can hold any value.
const QString LooseTable = QStringLiteral(
    "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER, Anrede TEXT, Vorname TEXT, "
    "Nachname TEXT, KundenNummer TEXT, Preis REAL, Bemerkung TEXT, Am TEXT, Von INTEGER)");

// The customers of every store below, as (ID, Active, Von, Preis): 1 heads
// six lines, 3 is inactive, 9 names a recruiter who is not there, 11 to 13
// recruit each other in a circle and 15 recruited himself.
QStringList trickyRows(const QStringList& more = {})
{
    QStringList values{"1, 1, 0, 100",  "2, 1, 1, 50.4",   "3, 0, 2, 80",    "4, 1, 3, 20.5",
                       "5, 1, 4, 30",   "6, 1, 5, 40",     "7, 0, 1, 60",    "8, 1, 7, 10",
                       "9, 1, 99, 70",  "10, 1, 9, 15",    "11, 1, 13, 11",  "12, 1, 11, 12",
                       "13, 0, 12, 13", "14, 1, 11, 14.5", "15, 1, 15, 100", "16, 1, 15, 16"};
    values += more;
    QStringList statements;
    for (const QString& v : values) {
        const QStringList f = v.split(", ");
        statements << QStringLiteral("INSERT INTO Kunden (ID, Active, Vorname, Nachname, "
                                     "KundenNummer, Preis, Von) VALUES (%1, %2, 'V' || %1, "
                                     "'N' || %1, 'K' || %1, %4, %3)")
                          .arg(f[0], f[1], f[2], f[3]);
    }
    return statements;
}

} // namespace

void TestReports::toolStructureSameThroughTheIndex_data()
{
    QTest::addColumn<QString>("table"); // empty: the store's own
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("index");
    // The records read through the index for customer 1; 0 when the whole
    // table is read instead.
    QTest::addColumn<int>("walked");
    QTest::addColumn<QString>("fault"); // what every call says instead of a report
    const QString byVon = "CREATE INDEX KundenVon ON Kunden (Von)";
    // 1 and the six customers of his four lines below.
    const int downline = 7;
    QTest::newRow("the store's table")
        << QString() << QStringList() << byVon << downline << QString();
    QTest::newRow("an index on Von and more, descending")
        << QString() << QStringList() << "CREATE INDEX Werber ON Kunden (Von DESC, Nachname)"
        << downline << QString();
    QTest::newRow("Vons that are reals or empty: their whole part")
        << LooseTable
        << QStringList{"20, 1, 1.5, 1", "21, 1, 2.99, 2", "22, 1, -0.5, 3", "23, 1, NULL, 4"}
        << byVon << downline + 2 << QString();
    QTest::newRow("a Von that is a text")
        << LooseTable << QStringList{"20, 1, '1abc', 1"} << byVon << 0 << QString();
    QTest::newRow("a Von that is a blob")
        << LooseTable << QStringList{"20, 1, x'31', 1"} << byVon << 0 << QString();
    QTest::newRow("a Von beyond 32 bits")
        << LooseTable << QStringList{"20, 1, 3000000000, 1"} << byVon << 0
        << "Die Spalte Von enthält den Wert 3000000000, der keine ID sein kann.";
    QTest::newRow("a real Von beyond 64 bits")
        << LooseTable << QStringList{"20, 1, 1e300, 1"} << byVon << 0
        << "Die Spalte Von enthält den Wert 9223372036854775807";
    QTest::newRow("an ID beyond 32 bits") << LooseTable << QStringList{"3000000000, 1, 1, 1"}
                                          << byVon << 0 << "Die Spalte ID enthält den Wert";
    QTest::newRow("ID 0") << LooseTable << QStringList{"0, 1, 1, 1"} << byVon << 0
                          << "Die Spalte ID enthält den Wert 0 ";
    QTest::newRow("an ID that is a text, ID not the rowid")
        << QString(LooseTable).replace("INTEGER PRIMARY KEY", "INT PRIMARY KEY")
        << QStringList{"'x', 1, 1, 1"} << byVon << 0 << "Die Spalte ID enthält keine ganze Zahl";
    QTest::newRow("an index on part of the table")
        << QString() << QStringList() << byVon + " WHERE Active = 1" << 0 << QString();
    QTest::newRow("an index with Von second")
        << QString() << QStringList() << "CREATE INDEX Namen ON Kunden (Nachname, Von)" << 0
        << QString();
}

// Where the file has an index on Von, structure reads only the customers it
// prints, or the whole table where that could read a value otherwise; the
// report, or the message, is the same either way.
void TestReports::toolStructureSameThroughTheIndex()
{
    QFETCH(QString, table);
    QFETCH(QStringList, more);
    QFETCH(QString, index);
    QFETCH(int, walked);
    QFETCH(QString, fault);
    const QString file = env().dbPath();
    if (table.isEmpty())
        QVERIFY(store::createStoreFile(file));
    else
        QVERIFY(runSql(file, {table}));
    QVERIFY(runSql(file, trickyRows(more)));
    const QString home = env().path("settings");
    // 999 is no customer's ID.
    const QList<int> ids{1, 3, 9, 11, 15, 999};
    QList<QStringList> calls;
    for (int id : ids)
        calls << QStringList{"structure", file, QString::number(id), "--rates", "7;4;3;2,5"};
    const QList<ToolRun> whole = runTools(calls, home);
    QVERIFY(runSql(file, {index}));
    const QList<ToolRun> indexed = runTools(calls, home);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const ToolRun& run = indexed[i];
        QCOMPARE(run.exitCode, whole[i].exitCode);
        QCOMPARE(run.err, whole[i].err);
        QCOMPARE(run.out, whole[i].out);
        if (!fault.isEmpty())
            QVERIFY2(run.exitCode == 1 && run.err.contains(fault), qPrintable(run.err));
        else if (ids[i] == 999)
            QCOMPARE(run.err, QString("ravelon-db: Es gibt keinen Kunden mit der ID 999.\n"));
        else
            QVERIFY2(run.exitCode == 0 && run.out.contains("Strukturübersicht"),
                     qPrintable(run.err));
    }
    if (fault.isEmpty()) {
        // Four of the six lines below customer 1; the circles over and over.
        QVERIFY(whole[0].out.contains("K5 - V5 N5"));
        QVERIFY(!whole[0].out.contains("V6 N6"));
        QCOMPARE(whole[3].out.count("K11 - V11 N11"), 1);
        QCOMPARE(whole[4].out.count("K15 - V15 N15"), 4);
    }

    QSqlDatabase db;
    QCOMPARE(store::openStoreFile(file, "walk", db).status, store::OpenStatus::Ok);
    {
        accounting::ReportTable downline;
        QCOMPARE(downline.loadDownline(db, 1), walked > 0);
        QCOMPARE(downline.size(), walked);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("walk");
}

void TestReports::toolErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // DB stands for a store holding customer 1, TEXT for a file that is none.
    QTest::newRow("missing file") << QStringList{"overview", "nirgends.mdb"} << 1
                                  << "Die Datei nirgends.mdb kann nicht geöffnet werden";
    QTest::newRow("not a store") << QStringList{"structure", "TEXT", "1"} << 1
                                 << "Die Datei TEXT kann nicht geöffnet werden";
    QTest::newRow("no customer with that ID")
        << QStringList{"structure", "DB", "999"} << 1 << "Es gibt keinen Kunden mit der ID 999.";
    QTest::newRow("no file") << QStringList{"overview"} << 2
                             << "Dem Befehl overview fehlt die Datei.\nAufruf: ravelon-db overview";
    QTest::newRow("extra argument") << QStringList{"overview", "DB", "mehr"} << 2
                                    << "Zu viele Angaben für overview: mehr\nAufruf: ravelon-db";
    QTest::newRow("structure without customer")
        << QStringList{"structure", "DB"} << 2 << "Dem Befehl structure fehlt der Kunde.";
    QTest::newRow("not a whole number: a customer number")
        << QStringList{"structure", "DB", "eins"} << 1
        << "Es gibt keinen Kunden mit der Kundennummer eins.";
    QTest::newRow("--crlf with export") << QStringList{"export", "DB", "--crlf"} << 2
                                        << "Der Befehl export kennt die Option --crlf nicht.";
    QTest::newRow("three rates") << QStringList{"overview", "DB", "--rates", "7;4;3"} << 2
                                 << "Ungültige Sätze: 7;4;3";
    QTest::newRow("rate not a number") << QStringList{"structure", "DB", "1", "--rates", "7;x;3;2"}
                                       << 2 << "Ungültige Sätze: 7;x;3;2";
    QTest::newRow("--rates without value")
        << QStringList{"overview", "DB", "--rates"} << 2 << "Nach '--rates' fehlt der Wert.";
    QTest::newRow("unknown option")
        << QStringList{"overview", "DB", "--html"} << 2 << "Unbekannte Option: --html\nAufruf";
    QTest::newRow("--csv with structure") << QStringList{"structure", "DB", "1", "--csv"} << 2
                                          << "Der Befehl structure kennt die Option --csv nicht.";
}

void TestReports::toolErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QVERIFY(env().createStore({customer(1, "A", "X")}));
    repository().close();
    QVERIFY(writeFile(env().path("TEXT"), "keine Datenbank\n"));
    for (QString& a : args) {
        if (a == "DB")
            a = env().dbPath();
        else if (a == "TEXT" || a == "nirgends.mdb")
            a = env().path(a);
    }
    message.replace("TEXT", env().path("TEXT")).replace("nirgends.mdb", env().path("nirgends.mdb"));
    const ToolRun run = runTool(args, env().path("settings"));
    QCOMPARE(run.exitCode, exitCode);
    // Messages name the tool; a bare wrong call is the usage alone.
    if (!message.startsWith("Aufruf"))
        message.prepend("ravelon-db: ");
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    QCOMPARE(run.out, QByteArray());
    if (exitCode == 2)
        QVERIFY(run.err.contains("Aufruf: ravelon-db"));
}

void TestReports::toolReportsAnOutputThatFails()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full to write to");
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0)}));
    repository().close();
    const QStringList calls[] = {{"overview", env().dbPath()},
                                 {"overview", env().dbPath(), "--csv"},
                                 {"structure", env().dbPath(), "1"}};
    for (const QStringList& args : calls) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), env().path("settings"));
        p.setProcessEnvironment(e);
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(RAVELON_DB_TOOL), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                 QString("ravelon-db: Die Ausgabe kann nicht geschrieben werden.\n"));
    }
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
