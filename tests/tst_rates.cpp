#include "support/files.h"
#include "support/fixture.h"
#include "support/toolrun.h"

#include "app/startup.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/accounting/ratesload.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

using Entries = QMap<QString, QString>;
using RateList = QList<double>;

namespace {

// Every entry of section Config as the store holds it.
Entries configEntries()
{
    QSettings s(appsettings::fileName(), QSettings::IniFormat);
    s.beginGroup("Config");
    Entries e;
    for (const QString& key : s.childKeys())
        e.insert(key, s.value(key).toString());
    return e;
}

RateList current()
{
    const accounting::Rates r = accounting::currentRates();
    return {r.line[0], r.line[1], r.line[2], r.line[3]};
}

} // namespace

class TestRates : public Fixture
{
    Q_OBJECT

private slots:
    void loadSettings_data();
    void loadSettings();
    void handWrittenCommaValue();
    void firstRunMessageOnce();
    void parseRates_data();
    void parseRates();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void oddSettingsFileIsNotOpened_data();
    void oddSettingsFileIsNotOpened();
};

void TestRates::loadSettings_data()
{
    QTest::addColumn<Entries>("before");
    QTest::addColumn<RateList>("rates");
    QTest::addColumn<bool>("message");
    QTest::addColumn<Entries>("after");

    const Entries defaults{{"Rabatt1", "7"}, {"Rabatt2", "4"}, {"Rabatt3", "3"}, {"Rabatt4", "2"}};
    const RateList standard{7, 4, 3, 2};
    QTest::newRow("first run") << Entries{} << standard << true << defaults;
    Entries unrelated{{"Sprache", "de"}};
    Entries unrelatedAfter = defaults;
    unrelatedAfter.insert("Sprache", "de");
    QTest::newRow("only unrelated keys") << unrelated << standard << true << unrelatedAfter;
    Entries wrongCase{{"rabatt1", "9"}};
    Entries wrongCaseAfter = defaults;
    wrongCaseAfter.insert("rabatt1", "9");
    QTest::newRow("keys compared with case") << wrongCase << standard << true << wrongCaseAfter;
    const Entries own{{"Rabatt1", "10"}, {"Rabatt2", "0"}, {"Rabatt3", "150"}, {"Rabatt4", "2,5"}};
    QTest::newRow("all four, 2,5 as 2.5") << own << RateList{10, 0, 150, 2.5} << false << own;
    QTest::newRow("one missing: default written")
        << Entries{{"Rabatt1", "8"}, {"Rabatt2", "5"}, {"Rabatt4", "1"}} << RateList{8, 5, 3, 1}
        << true << Entries{{"Rabatt1", "8"}, {"Rabatt2", "5"}, {"Rabatt3", "3"}, {"Rabatt4", "1"}};
    QTest::newRow("only one present")
        << Entries{{"Rabatt2", "6"}} << RateList{7, 6, 3, 2} << true
        << Entries{{"Rabatt1", "7"}, {"Rabatt2", "6"}, {"Rabatt3", "3"}, {"Rabatt4", "2"}};
    QTest::newRow("not numbers: lone comma, letters, empty")
        << Entries{{"Rabatt1", ","}, {"Rabatt2", "4"}, {"Rabatt3", "drei"}, {"Rabatt4", ""}}
        << standard << true << defaults;
    // 1000 % is the largest rate: a refund then stays within 1e13 euros.
    QTest::newRow("not rates: negative, 1e308, beyond 1000")
        << Entries{{"Rabatt1", "-5"},
                   {"Rabatt2", "1e308"},
                   {"Rabatt3", "1000,5"},
                   {"Rabatt4", "1000"}}
        << RateList{7, 4, 3, 1000} << true
        << Entries{{"Rabatt1", "7"}, {"Rabatt2", "4"}, {"Rabatt3", "3"}, {"Rabatt4", "1000"}};
}

void TestRates::loadSettings()
{
    QFETCH(Entries, before);
    QFETCH(RateList, rates);
    QFETCH(bool, message);
    QFETCH(Entries, after);
    freshEnv(TestEnv::Settings::FirstRun);
    {
        QSettings s(appsettings::fileName(), QSettings::IniFormat);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            s.setValue("Config/" + it.key(), it.value());
    }
    if (message)
        rec().expect(accounting::resetMessageText());
    LoadSettings();
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (message) {
        QCOMPARE(rec().shown().first().icon, messages::Icon::Information);
        QCOMPARE(rec().shown().first().caption, QString("Ravelon"));
        QCOMPARE(rec().shown().first().text,
                 QString("Rabatt wurde auf Standarteinstellungen eingestellt !\r\n"
                         "Linie1: 7%, Line2: 4%, Linie3: 3%, Linie4: 2%"));
    }
    QCOMPARE(current(), rates);
    QCOMPARE(configEntries(), after);
    // A second load finds everything in order.
    rec().reset();
    LoadSettings();
    QCOMPARE(current(), rates);
}

void TestRates::handWrittenCommaValue()
{
    // Written by hand without quotes, the INI format splits 2,5 at the comma.
    freshEnv(TestEnv::Settings::FirstRun);
    QDir().mkpath(QFileInfo(appsettings::fileName()).path());
    QVERIFY(writeFile(appsettings::fileName(),
                      "[Config]\nRabatt1=7\nRabatt2=4\nRabatt3=3\nRabatt4=2,5\n"));
    LoadSettings();
    QCOMPARE(current(), (RateList{7, 4, 3, 2.5}));
}

void TestRates::firstRunMessageOnce()
{
    freshEnv(TestEnv::Settings::FirstRun);
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0)}));
    accounting::setCurrentRates({});
    rec().expect(accounting::resetMessageText());
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(current(), (RateList{7, 4, 3, 2}));
    // The accounting window's load reads the rates again, silently.
    appsettings::setRateText(1, "10");
    env().mainWindow()->findChild<QAction*>("menu_abrecnung")->trigger();
    QCOMPARE(current(), (RateList{10, 4, 3, 2}));
    QCOMPARE(
        Windows::instance().loaded<Form_Abrechnung>()->findChild<QLabel*>("Label_Preis")->text(),
        QString("10"));
}

void TestRates::parseRates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<RateList>("rates");
    QTest::newRow("german numbers") << "7;4;3;2,5" << true << RateList{7, 4, 3, 2.5};
    QTest::newRow("blanks around") << " 7 ; 4;3;0 " << true << RateList{7, 4, 3, 0};
    QTest::newRow("three") << "7;4;3" << false << RateList{};
    QTest::newRow("five") << "7;4;3;2;1" << false << RateList{};
    QTest::newRow("empty part") << "7;;3;2" << false << RateList{};
    QTest::newRow("two commas") << "7;4;3;2,5,1" << false << RateList{};
    QTest::newRow("empty") << "" << false << RateList{};
    QTest::newRow("negative") << "7;4;3;-5" << false << RateList{};
    QTest::newRow("beyond 1000 %") << "7;4;1e308;2" << false << RateList{};
}

// How a test makes the settings store refuse writes.
enum class Break
{
    NextSync,    // the next write fails as on a full disk
    FileAsFolder // the store's folder would lie below a regular file
};
Q_DECLARE_METATYPE(Break)

void TestRates::failedWriteIsReported_data()
{
    QTest::addColumn<Break>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("write fails") << Break::NextSync << "Die Datei kann nicht geschrieben werden.";
    QTest::newRow("folder below a file") << Break::FileAsFolder << "ist kein Ordner.";
}

void TestRates::failedWriteIsReported()
{
    // A first run whose defaults cannot be stored: no "Rabatt wurde ...
    // eingestellt !", but the file and the reason; the defaults apply.
    QFETCH(Break, how);
    QFETCH(QString, reason);
    freshEnv(TestEnv::Settings::FirstRun);
    if (how == Break::NextSync) {
        appsettings::failNextWrite();
    } else {
        QFile plain(env().path("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        appsettings::setLocation(env().path("plain/settings"));
    }
    const QString file = QDir::toNativeSeparators(appsettings::fileName());
    rec().expectStartingWith("Die Einstellungen können nicht in der Datei " + file +
                             " gespeichert werden: ");
    accounting::setCurrentRates({});
    LoadSettings();
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().size(), 1);
    QVERIFY2(rec().shown().first().text.endsWith(reason), qPrintable(rec().shown().first().text));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QCOMPARE(current(), (RateList{7, 4, 3, 2}));
    // Nothing of the failed write is kept, not even for this run.
    QCOMPARE(configEntries(), Entries{});
    QVERIFY(appsettings::configKeys().isEmpty());
    QVERIFY(!appsettings::rateText(1));
    if (how == Break::NextSync) {
        // Once the store takes writes again, the defaults are written.
        rec().reset();
        rec().expect(accounting::resetMessageText());
        LoadSettings();
        QVERIFY2(rec().verify(), qPrintable(rec().problems()));
        QCOMPARE(appsettings::rateText(1), std::optional<QString>("7"));
    }
}

void TestRates::oddSettingsFileIsNotOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "eine benannte Pipe";
    QTest::newRow("folder") << "ein Ordner";
}

void TestRates::oddSettingsFileIsNotOpened()
{
    // Opening a pipe would block the start; the run goes on with the
    // defaults and stores nothing.
    QFETCH(QString, kind);
    freshEnv(TestEnv::Settings::FirstRun);
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0)}));
    const QString file = appsettings::fileName();
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    if (kind == "ein Ordner")
        QVERIFY(QDir().mkpath(file));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    const QString named = "Die Einstellungsdatei " + QDir::toNativeSeparators(file) + " ist " +
                          kind +
                          ", keine gewöhnliche Datei, und wird nicht geöffnet. Es gelten die "
                          "Standardrabatte; Einstellungen werden nicht gespeichert.";
    rec().expect(named);
    accounting::setCurrentRates({});
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(current(), (RateList{7, 4, 3, 2}));
    // Named once a run; later loads are silent.
    LoadSettings();
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    // A write is refused with its reason.
    rec().reset();
    rec().expect("Die Einstellungen können nicht in der Datei " + QDir::toNativeSeparators(file) +
                 " gespeichert werden: Sie ist " + kind + ", keine gewöhnliche Datei.");
    QVERIFY(!settingsview::stored(appsettings::setRateText(1, "9")));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QVERIFY(!QFileInfo(file).isFile());

    // The tool reads the same store: it names the file and reports with
    // the defaults.
    const ToolRun run = runTool({"overview", env().dbPath()}, env().path("settings"));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QVERIFY(run.outText().contains("Gesamtkosten : 7 €"));
}

void TestRates::parseRates()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(RateList, rates);
    const std::optional<accounting::Rates> r = accounting::parseRates(text);
    QCOMPARE(r.has_value(), valid);
    if (r)
        QCOMPARE((RateList{r->line[0], r->line[1], r->line[2], r->line[3]}), rates);
}

QTEST_MAIN(TestRates)
#include "tst_rates.moc"
