#include "support/messagerecorder.h"
#include "support/testenv.h"

#include "accounting/Form_Abrechnung.h"
#include "app/MDIForm_Main.h"
#include "common/twips.h"
#include "common/windows.h"
#include "customers/Form_KV.h"
#include "output/Form_Drucken.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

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

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void captionSizeAndMenu();
    void childWindowsExistOnce();
    void windowMenuListsOpenChildrenAndActivates();
    void closedWindowIsBuiltAnew();
    void windowsCalledIntoStayHidden();
};

void TestMainWindow::captionSizeAndMenu()
{
    TestEnv env;
    QVERIFY(env.createDemo());
    MDIForm_Main* main = env.mainWindow();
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
    TestEnv env;
    MessageRecorder rec;
    QVERIFY(env.createDemo());
    MDIForm_Main* main = env.mainWindow();
    action(main, "menu_kv")->trigger();
    action(main, "menu_Drucken")->trigger();
    QCOMPARE(main->mdiArea()->activeSubWindow(), Windows::instance().druckenIfLoaded());
    action(main, "menu_kv")->trigger();
    QCOMPARE(main->mdiArea()->subWindowList().size(), 2);
    QCOMPARE(main->mdiArea()->activeSubWindow(), Windows::instance().kvIfLoaded());
    QVERIFY(Windows::instance().kvIfLoaded()->isVisible());
    QVERIFY2(rec.verify(), qPrintable(rec.problems()));
}

void TestMainWindow::windowMenuListsOpenChildrenAndActivates()
{
    TestEnv env;
    MessageRecorder rec;
    QVERIFY(env.createDemo());
    MDIForm_Main* main = env.mainWindow();
    QVERIFY(windowMenuEntries(main).isEmpty());
    action(main, "menu_kv")->trigger();
    action(main, "menu_Drucken")->trigger();
    QCOMPARE(windowMenuEntries(main), QStringList({"&1 Kundenverwaltung", "&2 Druck Vorschau"}));
    QCOMPARE(main->windowMenu()->actions().at(1)->isChecked(), true);

    main->windowMenu()->actions().at(0)->trigger();
    QCOMPARE(main->mdiArea()->activeSubWindow(), Windows::instance().kvIfLoaded());

    Windows::instance().druckenIfLoaded()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(windowMenuEntries(main), QStringList({"&1 Kundenverwaltung"}));
    QVERIFY2(rec.verify(), qPrintable(rec.problems()));
}

void TestMainWindow::closedWindowIsBuiltAnew()
{
    TestEnv env;
    MessageRecorder rec;
    QVERIFY(env.createDemo());
    MDIForm_Main* main = env.mainWindow();
    action(main, "menu_Drucken")->trigger();
    Form_Drucken* first = Windows::instance().druckenIfLoaded();
    first->setText("Bericht");
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Windows::instance().druckenIfLoaded());
    action(main, "menu_Drucken")->trigger();
    QVERIFY(Windows::instance().druckenIfLoaded());
    QCOMPARE(Windows::instance().drucken()->text(), QString());
    QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
    // The design's size is the inner size, below the title bar.
    QCOMPARE(Windows::instance().drucken()->clientSize(), twips::size(9330, 6945));
    QVERIFY2(rec.verify(), qPrintable(rec.problems()));
}

void TestMainWindow::windowsCalledIntoStayHidden()
{
    TestEnv env;
    MessageRecorder rec;
    QVERIFY(env.createDemo());
    env.mainWindow();
    Windows::instance().drucken()->setText("x");
    Windows::instance().refreshCustomerLists();
    QVERIFY(!Windows::instance().druckenIfLoaded()->isVisible());
    QVERIFY(!Windows::instance().kvIfLoaded()->isVisible());
    QVERIFY(!Windows::instance().abrechnungIfLoaded()->isVisible());
    QVERIFY(windowMenuEntries(env.mainWindow()).isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
