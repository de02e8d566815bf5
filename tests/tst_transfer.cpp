#include "support/customerwrites.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/oldtable.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/toolrun.h"
#include "support/widgets.h"

#include "app/startup.h"
#include "core/import/conversion.h"
#include "core/import/oldfileread.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "gui/conversion/importreport.h"
#include "gui/conversion/jetstart.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using jet::Value;
using messages::Answer;
using store::repository;

// What the stand-in reader of the old file hands over; nothing: the real
// reader reads the file.
using OldTable = std::optional<jet::Table>;

Q_DECLARE_METATYPE(messages::Answer)
Q_DECLARE_METATYPE(OldTable)

class TestTransfer : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void exportWritesCsvForAGermanSpreadsheet();
    void exportRefuses_data();
    void exportRefuses();
    void backupIsConsistentWhileAnotherConnectionWrites();
    void backupLeavesOutAnUncommittedTransaction();
    void backupRefuses_data();
    void backupRefuses();
    void copyEndedHalfWayLeavesNoFileOrAWholeOne_data();
    void copyEndedHalfWayLeavesNoFileOrAWholeOne();

    void startUpConversion_data();
    void startUpConversion();
    void startUpEndsWhenTheUserDeclines();
    void reportWindowShowsAndCopiesTheReport();
};

void TestTransfer::initTestCase()
{
    import::setHelperProgram(QStringLiteral(RAVELON_JETREAD)); // not beside the test
}

void TestTransfer::cleanup()
{
    Fixture::cleanup();
    import::installKundenReader(nullptr);
    importreport::install(nullptr);
}

void TestTransfer::exportWritesCsvForAGermanSpreadsheet()
{
    Kundensatz a = customer(1, "Anna", "Bäcker", 0, 250.0);
    a.Bemerkung = QStringLiteral("Gründerin");
    a.Am = QDate(2024, 1, 8);
    Kundensatz b = customer(2, "Jürgen", "Mey;er \"Jr\"", 1, 120.5, false);
    b.Bemerkung = QStringLiteral("Zeile 1\nZeile 2");
    Kundensatz c = customer(3, "Sabine", "Schröder", 2, 0.001);
    c.Anrede = QString();
    c.KundenNummer = QStringLiteral("K\"3");
    c.Am = QDate();
    Kundensatz d = customer(4, "Björn", "Größer", 0, 1e20);
    d.Bemerkung = QStringLiteral("a;b");
    QVERIFY(env().createStore({d, c, b, a}));

    const ToolRun run = runTool({QStringLiteral("export"), env().dbPath()});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // A byte order mark first, so that the spreadsheet reads UTF-8.
    QCOMPARE(run.out.left(3), QByteArray("\xEF\xBB\xBF"));
    QCOMPARE(
        QString::fromUtf8(run.out.mid(3)),
        QStringLiteral("ID;Active;Anrede;Vorname;Nachname;KundenNummer;Preis;Bemerkung;Am;Von\r\n"
                       "1;1;Herr;Anna;Bäcker;K1;250;Gründerin;08.01.2024;0\r\n"
                       "2;0;Herr;Jürgen;\"Mey;er \"\"Jr\"\"\";K2;120,5;\"Zeile 1\nZeile 2\";"
                       "01.01.2024;1\r\n"
                       "3;1;;Sabine;Schröder;\"K\"\"3\";0,001;;;2\r\n"
                       "4;1;Herr;Björn;Größer;K4;1E+20;\"a;b\";01.01.2024;0\r\n"));
}

void TestTransfer::exportRefuses_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "fehlt.mdb"
                             << "gibt es nicht.";
    QTest::newRow("old format") << jetFixture("empty.mdb") << "wandelt sie um.";
    QTest::newRow("text file") << "text.mdb"
                               << "Die Datei ist keine SQLite-Datenbank.";
    QTest::newRow("SQLite without Kunden") << "leer.sqlite"
                                           << "Es gibt keine Tabelle Kunden.";
}

void TestTransfer::exportRefuses()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QVERIFY(writeFile(env().path(QStringLiteral("text.mdb")), "ID;Vorname\n"));
    {
        SqlConnection other(env().path(QStringLiteral("leer.sqlite")), 10000);
        QVERIFY(other.exec(QStringLiteral("CREATE TABLE Andere (x)")));
    }
    const ToolRun run = runTool({QStringLiteral("export"), QDir(env().folder()).filePath(file)});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.trimmed().endsWith(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

// Another connection adds customers two at a time in one transaction each,
// so every consistent state holds an even number of them. It writes while
// each copy is made, until the tool ends (at most a fixed number of pairs,
// so that the tool is never kept waiting for long), and the copy must be one
// whole state between the rows there before and those written meanwhile.
void TestTransfer::backupIsConsistentWhileAnotherConnectionWrites()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker"), customer(2, "Jürgen", "Müller")}));
    const QString path = env().dbPath();
    constexpr int Copies = 6;
    constexpr int MostPairsPerCopy = 10;
    SqlConnection other(path, 10000);
    int rows = 2;
    QSet<int> counts;
    for (int i = 0; i < Copies; ++i) {
        const int before = rows;
        const QString copy = env().path(QStringLiteral("kopie%1.mdb").arg(i));
        QProcess tool;
        tool.start(QStringLiteral(RAVELON_DB_TOOL), {QStringLiteral("backup"), path, copy});
        QVERIFY(tool.waitForStarted());
        for (int pair = 0; pair < MostPairsPerCopy && !tool.waitForFinished(0); ++pair) {
            QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(other.exec(
                QStringLiteral("INSERT INTO Kunden (ID, Vorname) VALUES (%1, 'a'), (%2, 'b')")
                    .arg(rows + 1)
                    .arg(rows + 2)));
            QVERIFY(other.exec(QStringLiteral("COMMIT")));
            rows += 2;
        }
        tool.waitForFinished(120000);
        QCOMPARE(tool.state(), QProcess::NotRunning);
        QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
                 tool.readAllStandardError().constData());

        SqlConnection check(copy, 10000);
        QCOMPARE(check.value(QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        const int count = check.value(QStringLiteral("SELECT count(*) FROM Kunden")).toInt();
        QVERIFY2(count % 2 == 0 && count >= before && count <= rows,
                 qPrintable(QStringLiteral("%1 of %2 to %3").arg(count).arg(before).arg(rows)));
        QCOMPARE(check.value(QStringLiteral("SELECT max(ID) FROM Kunden")).toInt(), count);
        counts.insert(count);
    }
    QVERIFY(counts.size() > 1); // the writer went on between the copies
    QCOMPARE(int(readRows(path).size()), rows);

    // The program's own connection still writes.
    QVERIFY(customerwrites::update(0, {{"Bemerkung", QStringLiteral("nach der Sicherung")}}));
}

void TestTransfer::backupLeavesOutAnUncommittedTransaction()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    SqlConnection other(env().dbPath(), 10000);
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(other.exec(QStringLiteral("INSERT INTO Kunden (ID, Vorname) VALUES (2, 'offen')")));
    const QString copy = env().path(QStringLiteral("kopie.mdb"));
    const ToolRun run = runTool({QStringLiteral("backup"), env().dbPath(), copy});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(other.exec(QStringLiteral("COMMIT")));
    QCOMPARE(readRows(copy).size(), 1);
    QCOMPARE(readRows(env().dbPath()).size(), 2);
    QVERIFY(!QFile::exists(copy + QStringLiteral("-journal")));
}

void TestTransfer::backupRefuses_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("copyExists");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing copy")
        << "Daten.mdb" << true << "gibt es schon; sie wird nicht überschrieben.";
    QTest::newRow("missing store") << "fehlt.mdb" << false << "gibt es nicht.";
    QTest::newRow("old format") << jetFixture("testV1997.mdb") << false << "wandelt sie um.";
}

void TestTransfer::backupRefuses()
{
    QFETCH(QString, source);
    QFETCH(bool, copyExists);
    QFETCH(QString, message);
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    const QString copy = env().path(QStringLiteral("kopie.mdb"));
    if (copyExists)
        QVERIFY(writeFile(copy, "nicht überschreiben"));
    const QByteArray before = fileContents(copy);
    const ToolRun run =
        runTool({QStringLiteral("backup"), QDir(env().folder()).filePath(source), copy});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.trimmed().endsWith(message), qPrintable(run.err));
    QCOMPARE(QFile::exists(copy), copyExists);
    QCOMPARE(fileContents(copy), before);
    QCOMPARE(runTool({QStringLiteral("backup"), env().dbPath()}).exitCode, 2);
}

void TestTransfer::copyEndedHalfWayLeavesNoFileOrAWholeOne_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("whole");
    QTest::newRow("writing the customers") << "in-fill" << false;
    QTest::newRow("written, before the check") << "written" << false;
    QTest::newRow("on the disk, before the rename") << "synced" << false;
    QTest::newRow("renamed") << "named" << true;
}

void TestTransfer::copyEndedHalfWayLeavesNoFileOrAWholeOne()
{
    QFETCH(QString, step);
    QFETCH(bool, whole);
    constexpr int Customers = 5000;
    const QDir folder(env().path(QStringLiteral("ziel")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString target = folder.filePath(QStringLiteral("NEU.mdb"));
    const auto copy = [&](const QString& at) {
        auto child = std::make_unique<QProcess>();
        // Whatever the umask, the files are the owner's alone.
        child->setChildProcessModifier([] { ::umask(0); });
        child->start(QStringLiteral(RAVELON_COPYCHILD), {target, QString::number(Customers), at});
        child->waitForFinished(120000);
        return child;
    };
    const auto isWhole = [&] {
        SqlConnection check(target, 10000);
        return check.value(QStringLiteral("PRAGMA integrity_check")).toString() == "ok" &&
               check.value(QStringLiteral("SELECT count(*) FROM Kunden")).toInt() == Customers;
    };
    const auto ownerOnly = [](const QString& path) {
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
               (info.st_mode & 0777) == 0600;
    };

    const auto killed = copy(step);
    QCOMPARE(killed->exitStatus(), QProcess::CrashExit);
    QCOMPARE(QFileInfo::exists(target), whole);
    if (whole)
        QVERIFY(isWhole());
    const QStringList left = folder.entryList(QDir::Files);
    QVERIFY2(whole || !left.isEmpty(), "the copy was ended before it made its file");
    for (const QString& name : left)
        QVERIFY2(ownerOnly(folder.filePath(name)), qPrintable(name));

    // What the killed copy left beside the name keeps no later copy from it.
    if (whole)
        QVERIFY(QFile::remove(target));
    const auto again = copy(QStringLiteral("none"));
    QVERIFY2(again->exitStatus() == QProcess::NormalExit && again->exitCode() == 0,
             again->readAllStandardOutput().constData());
    QVERIFY(isWhole());
    QVERIFY(ownerOnly(target));
}

void TestTransfer::startUpConversion_data()
{
    QTest::addColumn<QString>("fileName"); // the name Daten.mdb has in the folder
    QTest::addColumn<bool>("altTaken");    // a Daten-alt.mdb is there already
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<OldTable>("oldKunden"); // what the old file holds
    QTest::addColumn<QString>("refusal");    // the start of the reasons message, if any
    QTest::addColumn<QString>("lastReason"); // its last line; %1: the old file
    QTest::addColumn<int>("reasonLines");    // its lines
    QTest::addColumn<QStringList>("files");  // the folder afterwards
    QTest::addColumn<QString>("oldFileNow"); // where the old file's bytes are afterwards

    // Three customers in a chain, IDs from 1 up.
    QVector<QVector<Value>> three;
    for (int i = 0; i < 3; ++i)
        three.append(oldRow(i + 1, "Anna", "Bäcker", i));
    // IDs from 0 down: 30 reasons.
    QVector<QVector<Value>> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(oldRow(-i, "Anna", "Bäcker", i));
    const OldTable good = oldTable(three);
    const QString none;

    QTest::newRow("Ja") << "Daten.mdb" << false << Answer::Yes << good << none << none << 0
                        << QStringList{"Daten-alt.mdb", "Daten.mdb"} << "Daten-alt.mdb";
    QTest::newRow("Ja, Daten-alt.mdb taken")
        << "Daten.mdb" << true << Answer::Yes << good << none << none << 0
        << QStringList{"Daten-alt-2.mdb", "Daten-alt.mdb", "Daten.mdb"} << "Daten-alt-2.mdb";
    QTest::newRow("Ja, lower-case name")
        << "daten.mdb" << false << Answer::Yes << good << none << none << 0
        << QStringList{"Daten-alt.mdb", "daten.mdb"} << "Daten-alt.mdb";
    QTest::newRow("Nein") << "Daten.mdb" << false << Answer::No << good << none << none << 0
                          << QStringList{"Daten.mdb"} << "Daten.mdb";
    QTest::newRow("Ja, refused: duplicate ID")
        << "Daten.mdb" << false << Answer::Yes
        << OldTable(oldTable({oldRow(1, "Anna", "Bäcker"), oldRow(1, "Anna", "Bäcker")}))
        << "Die Datei Daten.mdb kann nicht umgewandelt werden:\nID 1: Die ID kommt 2-mal vor."
        << "ID 1: Die ID kommt 2-mal vor." << 2 << QStringList{"Daten.mdb"} << "Daten.mdb";
    // Twenty reasons are shown, the rest counted.
    QTest::newRow("Ja, refused: many reasons")
        << "Daten.mdb" << false << Answer::Yes << OldTable(oldTable(thirty))
        << "Die Datei Daten.mdb kann nicht umgewandelt werden:\nID 0: Die ID ist kleiner als 1."
        << "... und 10 weitere." << 1 + 20 + 1 << QStringList{"Daten.mdb"} << "Daten.mdb";
    QTest::newRow("Ja, refused: no table Kunden in the file")
        << "Daten.mdb" << false << Answer::Yes << OldTable()
        << "Die Datei Daten.mdb kann nicht umgewandelt werden:\nDie Datei "
        << "Die Datei %1 enthält keine Tabelle Kunden." << 2 << QStringList{"Daten.mdb"}
        << "Daten.mdb";
}

void TestTransfer::startUpConversion()
{
    QFETCH(QString, fileName);
    QFETCH(bool, altTaken);
    QFETCH(Answer, answer);
    QFETCH(OldTable, oldKunden);
    QFETCH(QString, refusal);
    QFETCH(QString, lastReason);
    QFETCH(int, reasonLines);
    QFETCH(QStringList, files);
    QFETCH(QString, oldFileNow);
    const QByteArray jetBytes = fileContents(jetFixture("testUnicodeCompV2003.mdb"));
    QVERIFY(writeFile(env().path(fileName), jetBytes));
    if (altTaken)
        QVERIFY(writeFile(env().path(QStringLiteral("Daten-alt.mdb")), "etwas anderes"));
    if (oldKunden) {
        const jet::Table table = *oldKunden;
        const import::KundenReader fake = [table](const QString&, jet::Table& t, QStringList*) {
            t = table;
            return true;
        };
        import::installKundenReader(fake);
    }
    QStringList reports;
    importreport::install([&](const QString& report) { reports << report; });

    rec().expect(
        QStringLiteral(
            "Die Datei Daten.mdb hat das alte Format. Soll sie jetzt umgewandelt werden ?"),
        answer);
    if (!refusal.isEmpty())
        rec().expectStartingWith(refusal);

    const store::OpenResult jet = OpenDatenbank(env().folder());
    QCOMPARE(jet.status, store::OpenStatus::JetFormat);
    const store::OpenResult result = offerJetConversion(jet, env().folder());
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    const bool converted = answer == Answer::Yes && refusal.isEmpty();
    QCOMPARE(result.status, converted ? store::OpenStatus::Ok : store::OpenStatus::JetFormat);
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    QCOMPARE(fileContents(env().path(oldFileNow)), jetBytes);
    if (altTaken)
        QCOMPARE(fileContents(env().path(QStringLiteral("Daten-alt.mdb"))),
                 QByteArray("etwas anderes"));
    if (converted) {
        const int rows = int(oldKunden->rows.size());
        QCOMPARE(repository().count(), rows);
        QCOMPARE(QFileInfo(repository().fileName()).fileName(), fileName);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].startsWith(
            QStringLiteral("Kunden: %1, davon aktiv: %1, inaktiv: 0\n").arg(rows)));
        QVERIFY(reports[0].endsWith(
            QStringLiteral("Die alte Datei ist als %1 aufbewahrt.\n").arg(oldFileNow)));
    } else {
        QVERIFY(!repository().isOpen());
        QVERIFY(reports.isEmpty());
    }
    if (!refusal.isEmpty()) {
        const messages::Message& reasons = rec().shown().last();
        const QStringList lines = reasons.text.split('\n');
        QCOMPARE(lines.size(), reasonLines);
        QCOMPARE(lines.last(),
                 QString(lastReason)
                     .replace(QLatin1String("%1"), QDir::toNativeSeparators(env().path(fileName))));
        QCOMPARE(reasons.icon, messages::Icon::Warning);
    }
}

void TestTransfer::startUpEndsWhenTheUserDeclines()
{
    QVERIFY(writeFile(env().dbPath(), fileContents(jetFixture("empty.mdb"))));
    rec().expect(
        QStringLiteral(
            "Die Datei Daten.mdb hat das alte Format. Soll sie jetzt umgewandelt werden ?"),
        Answer::No);
    rec().expect(QStringLiteral("Die Datei %1 hat das alte Format und muss erst umgewandelt "
                                "werden ! Programm wird beendet !")
                     .arg(QDir::toNativeSeparators(env().dbPath())));
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Question);
    QCOMPARE(rec().shown().first().buttons, messages::Buttons::YesNo);
    QCOMPARE(fileContents(env().dbPath()), fileContents(jetFixture("empty.mdb")));
}

void TestTransfer::reportWindowShowsAndCopiesTheReport()
{
    const QString report = QStringLiteral("Kunden: 2, davon aktiv: 2, inaktiv: 0\n\n"
                                          "Werbekreise (Kunde → sein Werber): 1\n"
                                          "  ID 1 Anna Bäcker → ID 2 Jürgen Müller → ID 1\n");
    ImportReportDialog dialog(report);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(widgets::child<QPlainTextEdit>(&dialog, "Text_Bericht")->toPlainText(), report);
    QVERIFY(widgets::child<QPlainTextEdit>(&dialog, "Text_Bericht")->isReadOnly());
    QVERIFY(dialog.isModal());
    QApplication::clipboard()->clear();
    QTest::mouseClick(widgets::child<QPushButton>(&dialog, "Cmd_Kopieren"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), report);
    if (const QByteArray folder = qgetenv("RAVELON_SCREENSHOTS"); !folder.isEmpty())
        dialog.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("ImportReportDialog.png"));
    QTest::mouseClick(widgets::child<QPushButton>(&dialog, "Cmd_OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
