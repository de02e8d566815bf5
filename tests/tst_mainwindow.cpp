#include "support/fixture.h"
#include "support/widgets.h"

#include "app/guiinit.h"
#include "core/settings/appsettings.h"
#include "core/settings/statefolder.h"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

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

QString geometryPath()
{
    return statefolder::fileName(MDIForm_Main::geometryFile());
}

int mode(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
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
    void stateFolder_data();
    void stateFolder();
    void firstStartHasTheDesignSize_data();
    void firstStartHasTheDesignSize();
    void placeAndSizeComeBack_data();
    void placeAndSizeComeBack();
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
    QCOMPARE(top, QStringList({"&Kundenverwaltung", "&Abrechnung", "A&uszahlungen", "&Fenster",
                               "&Drucken", "&Einstellungen", "&?"}));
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

void TestMainWindow::stateFolder_data()
{
    QTest::addColumn<QString>("stateHome"); // XDG_STATE_HOME; "-": unset
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath() + "/.local/state/Ravelon";
    QTest::newRow("unset") << "-" << home;
    QTest::newRow("empty") << "" << home;
    QTest::newRow("relative, ignored") << "zustand" << home;
    QTest::newRow("set") << "/srv/zustand/"
                         << "/srv/zustand/Ravelon";
}

void TestMainWindow::stateFolder()
{
    QFETCH(QString, stateHome);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    if (stateHome == "-")
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
    statefolder::setLocation(QString());
    const QString got = statefolder::path();
    statefolder::setLocation(env().path("state"));
    if (wasSet)
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(got, expected);
}

void TestMainWindow::firstStartHasTheDesignSize_data()
{
    QTest::addColumn<QString>("stateFile"); // what stands where the state file goes
    QTest::newRow("none") << "";
    QTest::newRow("not a state") << "Hauptfenster 800x600";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a pipe") << "pipe";
}

// Without a usable state file the window opens at the design's size; a pipe
// in its place does not block the start.
void TestMainWindow::firstStartHasTheDesignSize()
{
    QFETCH(QString, stateFile);
    QVERIFY(QDir().mkpath(statefolder::path()));
    if (stateFile == "folder") {
        QVERIFY(QDir().mkpath(geometryPath()));
    } else if (stateFile == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(geometryPath()).constData(), 0600), 0);
    } else if (!stateFile.isEmpty()) {
        QFile f(geometryPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stateFile.toUtf8());
    }
    QVERIFY(env().createDemo());
    MDIForm_Main* main = env().mainWindow();
    QCOMPARE(main->mdiArea()->size(), QSize(792, 554));
    QVERIFY(!main->isMaximized());
}

void TestMainWindow::placeAndSizeComeBack_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised") << true;
}

// Closing keeps the window's place, size and maximised state in a file of
// the state folder, the user's alone and apart from the settings; the next
// start comes back to them, and to the normal size on leaving maximised.
void TestMainWindow::placeAndSizeComeBack()
{
    QFETCH(bool, maximised);
    QVERIFY(env().createDemo());
    MDIForm_Main* main = env().mainWindow();
    // Inside the screen and narrower than the design's size.
    const QRect screen = main->screen()->availableGeometry();
    const QRect normal(screen.topLeft() + QPoint(30, 20), screen.size() - QSize(90, 60));
    QVERIFY(normal.width() < main->width());
    main->setGeometry(normal);
    if (maximised)
        main->showMaximized();
    QCoreApplication::processEvents();
    const QRect shown = main->geometry();
    QCOMPARE(shown == normal, !maximised);
    QVERIFY(!QFileInfo::exists(geometryPath()));
    main->close();

    QVERIFY(geometryPath().startsWith(env().folder() + "/"));
    QCOMPARE(mode(geometryPath()), 0600);
    QCOMPARE(mode(statefolder::path()), 0700);
    QFile settings(appsettings::fileName());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("eometr"));

    MDIForm_Main next;
    next.show();
    QCoreApplication::processEvents();
    QCOMPARE(next.isMaximized(), maximised);
    if (maximised) {
        QCOMPARE(next.geometry(), shown);
        next.showNormal();
        QCoreApplication::processEvents();
    }
    QCOMPARE(next.geometry(), normal);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
