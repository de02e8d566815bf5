#include "support/fixture.h"
#include "support/widgets.h"

#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

namespace {

// Opens the settings window as its menu entry does.
Form_Einstellungen* openSettings(TestEnv& env)
{
    env.mainWindow()->findChild<QAction*>(QStringLiteral("menu_Einstellungen"))->trigger();
    return Windows::instance().loaded<Form_Einstellungen>();
}

QList<QColor> treeColours(Form_Abrechnung* form)
{
    QList<QColor> colours;
    for (QTreeWidgetItemIterator it(widgets::child<QTreeWidget>(form, "TreeView1")); *it; ++it)
        colours << (*it)->foreground(0).color();
    return colours;
}

// A store where customer 1 has one recruit on each of the four lines.
QList<Kundensatz> fourLines()
{
    QList<Kundensatz> rows{customer(1, "A", "X")};
    for (int id = 2; id <= 5; ++id)
        rows << customer(id, "R", QString::number(id), id - 1, 100.0);
    return rows;
}

} // namespace

class TestSettings : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void layout();
    void showSettings();
    void filterKey_data();
    void filterKey();
    void typing_data();
    void typing();
    void okStoresReloadsAndRedraws();
    void okWithoutAccountingWindow();
    void invalidRateIsRefused_data();
    void invalidRateIsRefused();
    void okWhenNothingCanBeStored_data();
    void okWhenNothingCanBeStored();
    void coloursApplyAtOnce();
    void closeBoxStoresNothing();
    void serverUriFromDatenbankIni_data();
    void serverUriFromDatenbankIni();
};

void TestSettings::initTestCase()
{
    fonts::installSubstitutions();
}

void TestSettings::layout()
{
    QVERIFY(env().createStore());
    Form_Einstellungen* form = openSettings(env());
    QVERIFY(form && form->isVisible());
    QVERIFY(form->isWindow());
    QCOMPARE(form->windowTitle(), QString("Einstellungen"));
    QCOMPARE(form->size(), twips::size(4710, 3450));
    const QPoint offCentre =
        form->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY(offCentre.manhattanLength() <= 2);
    QCOMPARE(widgets::child<QGroupBox>(form, "Frame_FarbeStruktur")->title(),
             QString("Farbe für Struktur:"));
    QCOMPARE(widgets::child<QGroupBox>(form, "Frame_Rabatt")->geometry(),
             twips::rect(2400, 240, 2175, 2175));
    auto* farbe = widgets::child<QRadioButton>(form, "OptionFarbeStruktur_1");
    auto* schwarz = widgets::child<QRadioButton>(form, "OptionFarbeStruktur_0");
    QCOMPARE(farbe->text(), QString("Farbe"));
    QCOMPARE(schwarz->text(), QString("Schwarz"));
    QVERIFY(farbe->isChecked());
    QCOMPARE(farbe->parentWidget()->objectName(), QString("Frame_FarbeStruktur"));
    QCOMPARE(widgets::child<QLineEdit>(form, "Text_2")->parentWidget()->objectName(),
             QString("Frame_Rabatt"));
    const char* labels[] = {"Erste Linie:", "Zweite Linie:", "Dritte Linie:", "Vierte Linie:"};
    for (int i = 1; i <= 4; ++i) {
        auto* box = widgets::child<QLineEdit>(form, qPrintable(QString("Text_%1").arg(i)));
        auto* label = widgets::child<QLabel>(form, qPrintable(QString("Label_%1").arg(i)));
        QCOMPARE(label->text(), QString(labels[i - 1]));
        QCOMPARE(label->buddy(), box);
        QCOMPARE(box->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(box->maxLength(), 3);
    }
    auto* ok = widgets::child<QPushButton>(form, "Cmd_Ok");
    QVERIFY(!ok->isDefault() && !ok->autoDefault());
    QCOMPARE(ok->text(), QString("&OK"));

    QStringList order;
    QWidget* w = farbe;
    for (int i = 0; i < 7; ++i) {
        order << w->objectName();
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || w->objectName().isEmpty());
    }
    QCOMPARE(order, (QStringList{"OptionFarbeStruktur_1", "OptionFarbeStruktur_0", "Text_1",
                                 "Text_2", "Text_3", "Text_4", "Cmd_Ok"}));
}

void TestSettings::showSettings()
{
    // No entries at all: the boxes stay empty and nothing is written.
    freshEnv(TestEnv::Settings::FirstRun);
    QVERIFY(env().createStore());
    Form_Einstellungen* form = openSettings(env());
    for (const char* name : {"Text_1", "Text_2", "Text_3", "Text_4"})
        QCOMPARE(widgets::child<QLineEdit>(form, name)->text(), QString());
    QVERIFY(appsettings::configKeys().isEmpty());

    freshEnv(TestEnv::Settings::FirstRun);
    QVERIFY(env().createStore());
    appsettings::setRateText(1, "10");
    appsettings::setRateText(3, "2,5");
    appsettings::setRateText(4, "12,75"); // longer than can be typed: shown whole
    form = openSettings(env());
    QCOMPARE(widgets::child<QLineEdit>(form, "Text_1")->text(), QString("10"));
    QCOMPARE(widgets::child<QLineEdit>(form, "Text_2")->text(), QString());
    QCOMPARE(widgets::child<QLineEdit>(form, "Text_3")->text(), QString("2,5"));
    QCOMPARE(widgets::child<QLineEdit>(form, "Text_4")->text(), QString("12,75"));
}

void TestSettings::filterKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::newRow("digit") << int('5') << "1" << int('5');
    QTest::newRow("zero") << int('0') << "" << int('0');
    QTest::newRow("full stop becomes comma") << int('.') << "2" << int(',');
    QTest::newRow("full stop after a comma") << int('.') << "2,5" << 0;
    QTest::newRow("comma") << int(',') << "2" << int(',');
    QTest::newRow("second comma") << int(',') << ",5" << 0;
    QTest::newRow("backspace") << 8 << "2,5" << 8;
    QTest::newRow("letter") << int('a') << "" << 0;
    QTest::newRow("blank") << int(' ') << "1" << 0;
    QTest::newRow("minus") << int('-') << "" << 0;
    QTest::newRow("enter") << 13 << "1" << 0;
    QTest::newRow("ctrl+v") << 22 << "1" << 0;
}

void TestSettings::filterKey()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, result);
    QCOMPARE(Form_Einstellungen::FilterKey(key, text), result);
}

void TestSettings::typing_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("full stop typed as comma") << "2.5"
                                              << "2,5";
    QTest::newRow("second separator swallowed") << "1,.,"
                                                << "1,";
    QTest::newRow("letters, blanks and minus swallowed") << "a 7-b"
                                                         << "7";
    QTest::newRow("three characters at most") << "1234"
                                              << "123";
}

void TestSettings::typing()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QVERIFY(env().createStore());
    Form_Einstellungen* form = openSettings(env());
    auto* box = widgets::child<QLineEdit>(form, "Text_2");
    box->clear();
    QTest::keyClicks(box, keys);
    QCOMPARE(box->text(), text);
    // Backspace and Delete still edit.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), text.chopped(1));
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(box->text(), text.chopped(1).mid(1));
}

void TestSettings::okStoresReloadsAndRedraws()
{
    QVERIFY(env().createStore(fourLines()));
    Form_Abrechnung* accounting = openAccounting(env());
    auto* preis = widgets::child<QLabel>(accounting, "Label_Preis");
    QCOMPARE(preis->text(), QString("16"));

    Form_Einstellungen* form = openSettings(env());
    auto* first = widgets::child<QLineEdit>(form, "Text_1");
    first->selectAll();
    QTest::keyClicks(first, "20");
    widgets::child<QLineEdit>(form, "Text_3")->clear();
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Ok"), Qt::LeftButton);
    // Stored as typed, the empty box as "0"; the refund follows at once.
    QCOMPARE(appsettings::rateText(1), std::optional<QString>("20"));
    QCOMPARE(appsettings::rateText(3), std::optional<QString>("0"));
    QCOMPARE(preis->text(), QString("26")); // 20 + 4 + 0 + 2
    QCOMPARE(accounting::currentRates().line[0], 20.0);
    QCOMPARE(widgets::child<QTreeWidget>(accounting, "TreeView1")
                 ->topLevelItem(0)
                 ->child(0)
                 ->child(0)
                 ->child(0)
                 ->text(0),
             QString("K4 - R 4 - 100 € - 0"));
    widgets::deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_Einstellungen>());
}

void TestSettings::okWithoutAccountingWindow()
{
    QVERIFY(env().createStore(fourLines()));
    Form_Einstellungen* form = openSettings(env());
    widgets::child<QLineEdit>(form, "Text_4")->setText("5");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Ok"), Qt::LeftButton);
    // The accounting window is built hidden and draws with the new rates.
    Form_Abrechnung* accounting = Windows::instance().loaded<Form_Abrechnung>();
    QVERIFY(accounting);
    QVERIFY(!accounting->isVisible());
    QCOMPARE(widgets::child<QLabel>(accounting, "Label_Preis")->text(), QString("19"));
}

void TestSettings::invalidRateIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("message");
    const QString invalid = "Ungültiger Rabatt !";
    const QString outOfRange =
        "Ungültiger Rabatt ! Ein Rabatt muss zwischen 0 % und 1.000 % liegen.";
    QTest::newRow("lone comma typed") << "," << false << invalid;
    QTest::newRow("text pasted") << "x5" << true << invalid;
    QTest::newRow("negative pasted") << "-5" << true << outOfRange;
    QTest::newRow("beyond 1000 pasted") << "9e9" << true << outOfRange;
}

void TestSettings::invalidRateIsRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(QString, message);
    QVERIFY(env().createStore(fourLines()));
    Form_Einstellungen* form = openSettings(env());
    auto* box = widgets::child<QLineEdit>(form, "Text_3");
    box->clear();
    widgets::child<QLineEdit>(form, "Text_1")->setText("9");
    if (pasted) {
        QGuiApplication::clipboard()->setText(text);
        box->paste(); // as the context menu does
    } else {
        QTest::keyClicks(box, text);
    }
    QCOMPARE(box->text(), text);
    rec().expect(message);
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Ok"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    // Nothing stored, the window still open.
    QCOMPARE(appsettings::rateText(1), std::optional<QString>("7"));
    QCOMPARE(appsettings::rateText(3), std::optional<QString>("3"));
    widgets::deleteClosed();
    QCOMPARE(Windows::instance().loaded<Form_Einstellungen>(), form);
    QVERIFY(form->isVisible());
}

void TestSettings::okWhenNothingCanBeStored_data()
{
    QTest::addColumn<bool>("fileAsFolder");
    QTest::newRow("write fails") << false;
    QTest::newRow("folder below a file") << true;
}

void TestSettings::okWhenNothingCanBeStored()
{
    // Once a new rate vanished silently on a full disk.
    QFETCH(bool, fileAsFolder);
    QVERIFY(env().createStore(fourLines()));
    Form_Abrechnung* accounting = openAccounting(env());
    Form_Einstellungen* form = openSettings(env());
    auto* first = widgets::child<QLineEdit>(form, "Text_1");
    first->setText("20");
    widgets::child<QLineEdit>(form, "Text_2")->setText("999"); // above 100 is a rate
    if (fileAsFolder) {
        QFile plain(env().path("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        appsettings::setLocation(env().path("plain/settings"));
    } else {
        appsettings::failNextWrite();
    }
    const std::optional<QString> before = appsettings::rateText(1);
    rec().expectStartingWith("Die Einstellungen können nicht in der Datei " +
                             QDir::toNativeSeparators(appsettings::fileName()) +
                             " gespeichert werden: ");
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Ok"), Qt::LeftButton);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().size(), 1);
    // Nothing stored or loaded; the typed rates wait in the open window.
    QCOMPARE(appsettings::rateText(1), before);
    QCOMPARE(appsettings::rateText(2), fileAsFolder ? std::nullopt : std::optional<QString>("4"));
    QCOMPARE(accounting::currentRates().line[0], 7.0);
    QCOMPARE(widgets::child<QLabel>(accounting, "Label_Preis")->text(), QString("16"));
    widgets::deleteClosed();
    QCOMPARE(Windows::instance().loaded<Form_Einstellungen>(), form);
    QCOMPARE(first->text(), QString("20"));
    if (!fileAsFolder) {
        // The next OK stores them.
        QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Ok"), Qt::LeftButton);
        QCOMPARE(appsettings::rateText(2), std::optional<QString>("999"));
        QCOMPARE(widgets::child<QLabel>(accounting, "Label_Preis")->text(), QString("1024"));
    }
}

void TestSettings::coloursApplyAtOnce()
{
    QVERIFY(env().createStore(fourLines()));
    Form_Abrechnung* accounting = openAccounting(env());
    const QList<QColor> farbe{QColor(0, 0, 0), QColor(155, 0, 0), QColor(20, 100, 20),
                              QColor(0, 0, 155), QColor(120, 120, 0)};
    const QList<QColor> schwarz(5, QColor(0, 0, 0));
    Form_Einstellungen* form = openSettings(env());
    QTest::mouseClick(widgets::child<QRadioButton>(form, "OptionFarbeStruktur_0"), Qt::LeftButton);
    QCOMPARE(treeColours(accounting), schwarz);
    QTest::mouseClick(widgets::child<QRadioButton>(form, "OptionFarbeStruktur_1"), Qt::LeftButton);
    QCOMPARE(treeColours(accounting), farbe);
    QTest::mouseClick(widgets::child<QRadioButton>(form, "OptionFarbeStruktur_0"), Qt::LeftButton);

    // Reopened, the window shows "Farbe" while the tree stays black.
    form->close();
    widgets::deleteClosed();
    form = openSettings(env());
    QVERIFY(widgets::child<QRadioButton>(form, "OptionFarbeStruktur_1")->isChecked());
    QCOMPARE(treeColours(accounting), schwarz);

    // While the accounting window is hidden a click only chooses the scheme.
    accounting->hide();
    QTest::mouseClick(widgets::child<QRadioButton>(form, "OptionFarbeStruktur_1"), Qt::LeftButton);
    QCOMPARE(treeColours(accounting), schwarz);
    accounting->StrukturZeichnen(0);
    QCOMPARE(treeColours(accounting), farbe);
}

void TestSettings::closeBoxStoresNothing()
{
    QVERIFY(env().createStore(fourLines()));
    Form_Einstellungen* form = openSettings(env());
    widgets::child<QLineEdit>(form, "Text_1")->setText("50");
    form->close();
    widgets::deleteClosed();
    QCOMPARE(appsettings::rateText(1), std::optional<QString>("7"));
    form = openSettings(env());
    QCOMPARE(widgets::child<QLineEdit>(form, "Text_1")->text(), QString("7"));
}

void TestSettings::serverUriFromDatenbankIni_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("uri");
    const QString multi = "postgresql://a.example,b.example:5433/kunden?sslmode=verify-full";
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("empty key") << QByteArray("Server=\n") << QString();
    QTest::newRow("multi-host URI with commas")
        << QByteArray("Server=" + multi.toUtf8() + "\n") << multi;
    QTest::newRow("blanks, quotes, General section, CRLF")
        << QByteArray(
               "; Server der Kunden\r\n[General]\r\n server = \"postgresql:///k?host=%2Frun\" "
               "\r\n")
        << "postgresql:///k?host=%2Frun";
    QTest::newRow("another section's key is not it")
        << QByteArray("[Alt]\nServer=postgresql://alt/db\n") << QString();
}

void TestSettings::serverUriFromDatenbankIni()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, uri);
    const QString file = appsettings::serverFileName();
    QCOMPARE(QFileInfo(file).fileName(), QString("Datenbank.ini"));
    QCOMPARE(QFileInfo(file).dir(), QFileInfo(appsettings::fileName()).dir());
    if (!content.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QCOMPARE(appsettings::serverUri(), uri);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
