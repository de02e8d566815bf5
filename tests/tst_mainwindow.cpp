#include "support/fixture.h"
#include "support/widgets.h"

#include "app/guiinit.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/output/Form_Drucken.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/guiservices.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

QAction* action(MDIForm_Main* main, const QString& name)
{
    return main->findChild<QAction*>(name);
}

QStringList windowMenuEntries(MDIForm_Main* main)
{
    QMenu* menu = main->windowMenu();
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    return entries;
}

} // namespace

class TestMainWindow : public Fixture
{
    Q_OBJECT

private slots:
    void captionSizeAndMenu();
    void childWindowsExistOnce();
    void windowMenuListsOpenChildrenAndActivates();
    void closedWindowIsBuiltAnew();
    void windowsCalledIntoStayHidden();
    void messageBoxesSpeakGerman_data();
    void messageBoxesSpeakGerman();
    // Last: it runs and ends the application's event loop.
    void closingMainWindowEndsTheProgram();
};

void TestMainWindow::captionSizeAndMenu()
{
    QVERIFY(env().createDemo());
    MDIForm_Main* main = env().mainWindow();
    QCOMPARE(main->windowTitle(), QString("Ravelon"));
    QCOMPARE(main->mdiArea()->size(), QSize(792, 554));

    QStringList top;
    for (QAction* a : main->menuBar()->actions())
        top << a->text();
    QCOMPARE(top, QStringList({"&Kundenverwaltung", "&Abrechnung", "&Fenster", "&Drucken",
                               "&Einstellungen", "&?"}));
    QCOMPARE(action(main, "menu_info_About")->text(), QString("About"));
    QCOMPARE(action(main, "menu_info_Systeminfo")->text(), QString("Systeminfo"));
    QVERIFY(main->mdiArea()->subWindowList().isEmpty());
}

void TestMainWindow::childWindowsExistOnce()
{
    QVERIFY(env().createDemo());
    MDIForm_Main* main = env().mainWindow();
    action(main, "menu_kv")->trigger();
    action(main, "menu_Drucken")->trigger();
    QCOMPARE(main->mdiArea()->activeSubWindow(), Windows::instance().loaded<Form_Drucken>());
    action(main, "menu_kv")->trigger();
    QCOMPARE(main->mdiArea()->subWindowList().size(), 2);
    QCOMPARE(main->mdiArea()->activeSubWindow(), Windows::instance().loaded<Form_KV>());
    QVERIFY(Windows::instance().loaded<Form_KV>()->isVisible());
}

void TestMainWindow::windowMenuListsOpenChildrenAndActivates()
{
    QVERIFY(env().createDemo());
    MDIForm_Main* main = env().mainWindow();
    QVERIFY(windowMenuEntries(main).isEmpty());
    action(main, "menu_kv")->trigger();
    action(main, "menu_Drucken")->trigger();
    QCOMPARE(windowMenuEntries(main), QStringList({"&1 Kundenverwaltung", "&2 Druck Vorschau"}));
    QCOMPARE(main->windowMenu()->actions().at(1)->isChecked(), true);

    main->windowMenu()->actions().at(0)->trigger();
    QCOMPARE(main->mdiArea()->activeSubWindow(), Windows::instance().loaded<Form_KV>());

    Windows::instance().loaded<Form_Drucken>()->close();
    widgets::deleteClosed();
    QCOMPARE(windowMenuEntries(main), QStringList({"&1 Kundenverwaltung"}));
}

void TestMainWindow::closedWindowIsBuiltAnew()
{
    QVERIFY(env().createDemo());
    MDIForm_Main* main = env().mainWindow();
    action(main, "menu_Drucken")->trigger();
    Form_Drucken* first = Windows::instance().loaded<Form_Drucken>();
    first->setText("Bericht");
    first->close();
    widgets::deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_Drucken>());
    action(main, "menu_Drucken")->trigger();
    QVERIFY(Windows::instance().loaded<Form_Drucken>());
    QCOMPARE(Windows::instance().get<Form_Drucken>()->text(), QString());
    QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
    // The design's size is the inner size, below the title bar.
    QCOMPARE(Windows::instance().get<Form_Drucken>()->clientSize(), twips::size(9330, 6945));
}

void TestMainWindow::windowsCalledIntoStayHidden()
{
    QVERIFY(env().createDemo());
    env().mainWindow();
    Windows::instance().get<Form_Drucken>()->setText("x");
    Windows::instance().refreshCustomerLists();
    QVERIFY(!Windows::instance().loaded<Form_Drucken>()->isVisible());
    QVERIFY(!Windows::instance().loaded<Form_KV>()->isVisible());
    QVERIFY(!Windows::instance().loaded<Form_Abrechnung>()->isVisible());
    QVERIFY(windowMenuEntries(env().mainWindow()).isEmpty());
}

void TestMainWindow::messageBoxesSpeakGerman_data()
{
    QTest::addColumn<int>("buttons"); // messages::Buttons
    QTest::addColumn<int>("icon");    // messages::Icon
    QTest::addColumn<int>("clicked"); // QMessageBox::StandardButton
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("answer"); // messages::Answer
    QTest::addColumn<int>("boxIcon");
    QTest::newRow("Nein") << int(messages::Buttons::YesNo) << int(messages::Icon::Question)
                          << int(QMessageBox::No) << QStringList{"Ja", "Nein"}
                          << int(messages::Answer::No) << int(QMessageBox::Question);
    QTest::newRow("Ja") << int(messages::Buttons::YesNo) << int(messages::Icon::Question)
                        << int(QMessageBox::Yes) << QStringList{"Ja", "Nein"}
                        << int(messages::Answer::Yes) << int(QMessageBox::Question);
    QTest::newRow("OK without icon")
        << int(messages::Buttons::Ok) << int(messages::Icon::None) << int(QMessageBox::Ok)
        << QStringList{"OK"} << int(messages::Answer::Ok) << int(QMessageBox::NoIcon);
    QTest::newRow("stop") << int(messages::Buttons::Ok) << int(messages::Icon::Critical)
                          << int(QMessageBox::Ok) << QStringList{"OK"} << int(messages::Answer::Ok)
                          << int(QMessageBox::Critical);
}

// The real message boxes, with Qt's German translation as the program loads it.
void TestMainWindow::messageBoxesSpeakGerman()
{
    QFETCH(int, buttons);
    QFETCH(int, icon);
    QFETCH(int, clicked);
    QFETCH(QStringList, captions);
    QFETCH(int, answer);
    QFETCH(int, boxIcon);
    static bool initialised = false;
    if (!initialised) {
        guiinit::initialise(*qApp);
        initialised = true;
    }
    guiservices::MessageBoxService boxes;
    messages::install(nullptr); // nothing else here may meet a real box

    QStringList seen;
    QString title;
    int seenIcon = -1;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            poll.stop();
            title = box->windowTitle();
            seenIcon = int(box->icon());
            for (QAbstractButton* b : box->buttons())
                seen << b->text().remove(QLatin1Char('&'));
            box->button(QMessageBox::StandardButton(clicked))->click();
            return;
        }
    });
    poll.start();
    const messages::Answer got =
        boxes.show(messages::Message{"Soll diese Seite gedruckt werden ?", messages::programTitle(),
                                     messages::Icon(icon), messages::Buttons(buttons)});
    seen.sort();
    captions.sort();
    QCOMPARE(seen, captions);
    QCOMPARE(title, QString("Ravelon"));
    QCOMPARE(seenIcon, boxIcon);
    QCOMPARE(int(got), answer);
}

void TestMainWindow::closingMainWindowEndsTheProgram()
{
    QVERIFY(env().createDemo());
    MDIForm_Main* main = env().mainWindow();
    action(main, "menu_kv")->trigger();
    action(main, "menu_Einstellungen")->trigger();
    action(main, "menu_info_About")->trigger();
    Windows& windows = Windows::instance();
    const QList<QPointer<QWidget>> open{QPointer<QWidget>(windows.loaded<Form_KV>()),
                                        QPointer<QWidget>(windows.loaded<Form_Einstellungen>()),
                                        QPointer<QWidget>(windows.loaded<Form_Info>())};
    for (const QPointer<QWidget>& w : open)
        QVERIFY(w && w->isVisible());

    QTimer watchdog; // a program that does not end fails instead of hanging
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    QTimer::singleShot(0, main, [main] { main->close(); });
    QCOMPARE(QApplication::exec(), 0);
    for (const QPointer<QWidget>& w : open)
        QVERIFY(!w || !w->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
