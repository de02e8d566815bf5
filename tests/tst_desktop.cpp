#include "support/fakeprinter.h"
#include "support/fixture.h"
#include "support/widgets.h"

#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/maintenance/Form_Passwort.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/output/Form_Drucken.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/childform.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionTitleBar>
#include <QTest>

using messages::Answer;
using widgets::child;

namespace {

// The child windows with their design's inner size in twips.
struct ChildKind
{
    const char* caption;
    int width;
    int height;
};
const ChildKind childKinds[] = {{"Kundenverwaltung", 11880, 7950},
                                {"Abrechnung", 11880, 7890},
                                {"Druck Vorschau", 9330, 6945},
                                {"Spezial", 11625, 7650}};

// Customers without recruiters, so that each may be given one.
bool createStore(TestEnv& env)
{
    return env.createStore({customer(1, "Anna", "Bäcker"), customer(2, "Bernd", "Öztürk"),
                            customer(3, "Clara", "Weiß"), customer(4, "Dieter", "Zander"),
                            customer(5, "Eva", "Müller")});
}

QAction* action(MDIForm_Main* main, const char* name)
{
    return child<QAction>(main, QString::fromLatin1(name));
}

// Opens a window by its caption the way the user does: the child windows and
// "Einstellungen" and "About" from the menu, the maintenance window as the
// hidden entry shows it, the picker with the customer window's "Liste" and
// the password prompt as GetPasswort shows it, without its wait.
QWidget* open(TestEnv& env, const QString& caption)
{
    MDIForm_Main* main = env.mainWindow();
    Windows& windows = Windows::instance();
    if (caption == "Kundenverwaltung") {
        action(main, "menu_kv")->trigger();
        return windows.loaded<Form_KV>();
    }
    if (caption == "Abrechnung") {
        action(main, "menu_abrecnung")->trigger();
        return windows.loaded<Form_Abrechnung>();
    }
    if (caption == "Druck Vorschau") {
        action(main, "menu_Drucken")->trigger();
        return windows.loaded<Form_Drucken>();
    }
    if (caption == "Spezial") {
        windows.show(windows.get<Form_Spezial>(), true);
        return windows.loaded<Form_Spezial>();
    }
    if (caption == "Einstellungen") {
        action(main, "menu_Einstellungen")->trigger();
        return windows.loaded<Form_Einstellungen>();
    }
    if (caption == "About") {
        action(main, "menu_info_About")->trigger();
        return windows.loaded<Form_Info>();
    }
    if (caption == "Kunde auswählen") {
        widgets::click(open(env, "Kundenverwaltung"), "cmd_GeworbenVon");
        return windows.loaded<Form_KundeAuswahl>();
    }
    if (caption == "Passwort eingeben") {
        windows.show(windows.get<Form_Passwort>(), true);
        return windows.loaded<Form_Passwort>();
    }
    qFatal("no window %s", qPrintable(caption));
    return nullptr;
}

int titleBarHeight(QWidget* child)
{
    QStyleOptionTitleBar option;
    option.initFrom(child);
    return child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, child);
}

// Gives the main window's area this size and returns the area.
QMdiArea* setAreaSize(TestEnv& env, const QSize& size)
{
    MDIForm_Main* main = env.mainWindow();
    main->resize(main->size() + size - main->mdiArea()->size());
    return main->mdiArea();
}

} // namespace

class TestDesktop : public Fixture
{
    Q_OBJECT

private slots:
    void cascadeKeepsWindowsWhole_data();
    void cascadeKeepsWindowsWhole();
    void childWindowPlacedWhole_data();
    void childWindowPlacedWhole();
    void childWindowsCascadeInsideTheArea_data();
    void childWindowsCascadeInsideTheArea();
    void accountingAfterCustomersShowsItsSearch();
    void reopenedWindowTakesTheSlotOfThatMoment();
    void separateWindowsAreDialogs_data();
    void separateWindowsAreDialogs();
    void escape_data();
    void escape();
    void enterInSearchBoxDoesNothing_data();
    void enterInSearchBoxDoesNothing();
    void accessKeysOfTheChildWinOverTheMenu_data();
    void accessKeysOfTheChildWinOverTheMenu();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void focusOnOpening_data();
    void focusOnOpening();
    void separateWindowTakesAndGivesBackTheKeyboard_data();
    void separateWindowTakesAndGivesBackTheKeyboard();
};

void TestDesktop::cascadeKeepsWindowsWhole_data()
{
    QTest::addColumn<QSize>("visible");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("open");
    QTest::addColumn<QPoint>("expected");
    const QSize area(792, 554);
    QTest::newRow("first") << area << QSize(630, 491) << 0 << QPoint(0, 0);
    QTest::newRow("second") << area << QSize(630, 491) << 1 << QPoint(24, 24);
    QTest::newRow("third") << area << QSize(630, 491) << 2 << QPoint(48, 48);
    QTest::newRow("just whole") << area << QSize(744, 506) << 2 << QPoint(48, 48);
    QTest::newRow("a pixel too wide") << area << QSize(745, 506) << 2 << QPoint(0, 0);
    QTest::newRow("a pixel too tall") << area << QSize(744, 507) << 2 << QPoint(0, 0);
    QTest::newRow("whole one step on, not two") << area << QSize(760, 520) << 2 << QPoint(0, 0);
    QTest::newRow("as large as the area") << area << QSize(792, 554) << 1 << QPoint(0, 0);
    QTest::newRow("wider than the area") << area << QSize(800, 300) << 1 << QPoint(0, 0);
    QTest::newRow("taller than the area") << area << QSize(300, 558) << 2 << QPoint(0, 0);
    QTest::newRow("larger than the area") << area << QSize(800, 558) << 3 << QPoint(0, 0);
    // Title bars fit 10 steps down a 240 pixel high part, but only 6 start
    // in the left half of a 240 pixel wide one: the seventh window starts
    // over; 5 fit down a 120 pixel high part.
    QTest::newRow("start over, narrow")
        << QSize(240, 240) << QSize(50, 20) << 5 << QPoint(120, 120);
    QTest::newRow("start over, narrow, again")
        << QSize(240, 240) << QSize(50, 20) << 6 << QPoint(0, 0);
    QTest::newRow("start over, low") << QSize(600, 120) << QSize(50, 20) << 5 << QPoint(0, 0);
    QTest::newRow("start over, low, next")
        << QSize(600, 120) << QSize(50, 20) << 6 << QPoint(24, 24);
}

void TestDesktop::cascadeKeepsWindowsWhole()
{
    QFETCH(QSize, visible);
    QFETCH(QSize, window);
    QFETCH(int, open);
    QFETCH(QPoint, expected);
    QCOMPARE(cascadePosition(visible, window, 24, open), expected);
}

void TestDesktop::childWindowPlacedWhole_data()
{
    QTest::addColumn<QSize>("areaSize");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QSize>("client"); // in pixels
    QTest::addColumn<QPoint>("expected");
    const QSize design = twips::size(11880, 8310);
    const QSize large(1100, 800);
    QTest::newRow("alone") << design << QStringList() << QSize(600, 400) << QPoint(0, 0);
    QTest::newRow("one step on") << design << QStringList{"Druck Vorschau"} << QSize(600, 400)
                                 << QPoint(24, 24);
    QTest::newRow("too wide for a step on")
        << design << QStringList{"Druck Vorschau"} << QSize(770, 400) << QPoint(0, 0);
    // The customer window is larger than the design's area: the scroll bars
    // it needs take from the visible part.
    QTest::newRow("inside the scroll bars")
        << design << QStringList{"Kundenverwaltung"} << QSize(750, 300) << QPoint(0, 0);
    QTest::newRow("in a larger area")
        << large << QStringList{"Kundenverwaltung"} << QSize(750, 300) << QPoint(24, 24);
    QTest::newRow("two steps on in a larger area")
        << large << QStringList{"Kundenverwaltung", "Abrechnung"} << QSize(1000, 700)
        << QPoint(48, 48);
    QTest::newRow("larger than the area")
        << large << QStringList{"Kundenverwaltung"} << QSize(1200, 700) << QPoint(0, 0);
}

void TestDesktop::childWindowPlacedWhole()
{
    QFETCH(QSize, areaSize);
    QFETCH(QStringList, before);
    QFETCH(QSize, client);
    QFETCH(QPoint, expected);
    QVERIFY(createStore(env()));
    QMdiArea* area = setAreaSize(env(), areaSize);
    for (const QString& caption : before)
        open(env(), caption);
    auto* form = new ChildForm("Probe", client.width() * 15, client.height() * 15);
    area->addSubWindow(form);
    form->show();
    QCoreApplication::processEvents();
    QCOMPARE(form->clientSize(), client);
    QCOMPARE(form->pos(), expected);
    if (form->width() <= areaSize.width())
        QVERIFY(area->viewport()->rect().contains(form->geometry()));
}

void TestDesktop::childWindowsCascadeInsideTheArea_data()
{
    QTest::addColumn<QSize>("areaSize");
    QTest::addColumn<QStringList>("order");
    const int n = int(std::size(childKinds));
    // The design's area, smaller than most child windows, and one that holds
    // three of them in the cascade.
    for (const QSize area : {twips::size(11880, 8310), QSize(1100, 800)}) {
        const QString size = QStringLiteral("%1x%2: ").arg(area.width()).arg(area.height());
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                if (b == a)
                    continue;
                const QStringList two{childKinds[a].caption, childKinds[b].caption};
                QTest::newRow(qPrintable(size + two.join(", "))) << area << two;
                for (int c = 0; c < n; ++c) {
                    if (c == a || c == b)
                        continue;
                    const QStringList three = two + QStringList{childKinds[c].caption};
                    QTest::newRow(qPrintable(size + three.join(", "))) << area << three;
                }
            }
        }
    }
}

// Each window has its design size and lies whole inside the visible part of
// the area, in the cascade, or, where it would not lie whole there, in the
// top-left corner; what reaches beyond can be scrolled to. Where every
// window fits, no title bar is hidden under a window opened later.
void TestDesktop::childWindowsCascadeInsideTheArea()
{
    QFETCH(QSize, areaSize);
    QFETCH(QStringList, order);
    QVERIFY(createStore(env()));
    QMdiArea* area = setAreaSize(env(), areaSize);
    QCOMPARE(area->size(), areaSize);
    QList<ChildForm*> opened;
    for (const QString& caption : order)
        opened << qobject_cast<ChildForm*>(open(env(), caption));
    // The area lays out its scroll bars when the events come.
    QCoreApplication::processEvents();

    const QRect visible = area->viewport()->rect();
    bool allWhole = true;
    for (int i = 0; i < opened.size(); ++i) {
        ChildForm* form = opened.at(i);
        QVERIFY(form && form->isVisible());
        for (const ChildKind& kind : childKinds) {
            if (form->windowTitle() == kind.caption)
                QCOMPARE(form->clientSize(), twips::size(kind.width, kind.height));
        }
        const QRect frame = form->geometry();
        const QString where = QStringLiteral("%1 at %2,%3 in %4x%5")
                                  .arg(form->windowTitle())
                                  .arg(form->x())
                                  .arg(form->y())
                                  .arg(visible.width())
                                  .arg(visible.height());
        const bool whole = visible.contains(frame);
        allWhole = allWhole && whole;
        QVERIFY2(whole || frame.topLeft() == QPoint(0, 0), qPrintable(where));
        QVERIFY2(whole || frame.width() > visible.width() || frame.height() > visible.height(),
                 qPrintable(where));
        QVERIFY2(area->horizontalScrollBar()->maximum() >= frame.right() + 1 - visible.width(),
                 qPrintable(where));
        QVERIFY2(area->verticalScrollBar()->maximum() >= frame.bottom() + 1 - visible.height(),
                 qPrintable(where));
    }
    if (areaSize.height() < 700)
        return;
    QVERIFY(allWhole);
    for (int i = 0; i < opened.size(); ++i) {
        const int title = titleBarHeight(opened.at(i));
        const QPoint caption = opened.at(i)->pos() + QPoint(title, title / 2);
        for (int later = i + 1; later < opened.size(); ++later)
            QVERIFY2(!opened.at(later)->geometry().contains(caption),
                     qPrintable(opened.at(i)->windowTitle()));
    }
}

// The accounting window opened after the customer window, both larger than
// the design's area, shows its search and its line legend without scrolling:
// inside the area, where only the edge of the scroll bars that the windows'
// frames need may lie over them.
void TestDesktop::accountingAfterCustomersShowsItsSearch()
{
    QVERIFY(createStore(env()));
    QMdiArea* area = env().mainWindow()->mdiArea();
    QCOMPARE(open(env(), "Kundenverwaltung")->pos(), QPoint(0, 0));
    QWidget* accounting = open(env(), "Abrechnung");
    QCoreApplication::processEvents();
    QCOMPARE(accounting->pos(), QPoint(0, 0));
    const QRect inside(QPoint(0, 0), area->maximumViewportSize());
    const QRect visible = area->viewport()->rect();
    for (const char* name : {"Text_Suche", "Cmd_Suche", "Picture_Linie1", "Label_Linie1",
                             "Picture_Linie4", "Label_Linie4"}) {
        QWidget* control = child<QWidget>(accounting, QString::fromLatin1(name));
        const QRect seen(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        const QString where = QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                  .arg(name)
                                  .arg(seen.x())
                                  .arg(seen.y())
                                  .arg(seen.width())
                                  .arg(seen.height())
                                  .arg(visible.width())
                                  .arg(visible.height());
        QVERIFY2(inside.contains(seen), qPrintable(where));
        QVERIFY2(visible.contains(seen.center()), qPrintable(where));
    }
}

void TestDesktop::reopenedWindowTakesTheSlotOfThatMoment()
{
    QVERIFY(createStore(env()));
    // Large enough for every window in the cascade's first four slots.
    setAreaSize(env(), QSize(1100, 800));
    QPointer<QWidget> kv = open(env(), "Kundenverwaltung");
    const QPoint first = kv->pos();
    const QPoint second = open(env(), "Druck Vorschau")->pos();
    const QPoint third = open(env(), "Spezial")->pos();
    QVERIFY(first != second && second != third);
    kv->close();
    widgets::deleteClosed();
    QVERIFY(!kv);
    // Two windows open: the third slot; then three: the one after it.
    QCOMPARE(open(env(), "Abrechnung")->pos(), third);
    QCOMPARE(open(env(), "Kundenverwaltung")->pos(), third + (second - first));
}

void TestDesktop::separateWindowsAreDialogs_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("owned"); // by the main window, so without a taskbar entry
    QTest::addColumn<int>("kind");   // Qt::WindowType
    QTest::newRow("Einstellungen") << "Einstellungen" << true << int(Qt::Dialog);
    QTest::newRow("About") << "About" << true << int(Qt::Dialog);
    QTest::newRow("picker") << "Kunde auswählen" << false << int(Qt::Tool);
    QTest::newRow("password") << "Passwort eingeben" << false << int(Qt::Window);
}

// A screen reader announces them as dialogs; each keeps its kind and owner
// and is centred on the screen of the main window.
void TestDesktop::separateWindowsAreDialogs()
{
    QFETCH(QString, caption);
    QFETCH(bool, owned);
    QFETCH(int, kind);
    QVERIFY(createStore(env()));
    QWidget* form = open(env(), caption);
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->windowTitle(), caption);
    QVERIFY(qobject_cast<QDialog*>(form));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Dialog);
    QCOMPARE(int(form->windowType()), kind);
    QCOMPARE(form->parentWidget(), owned ? env().mainWindow() : nullptr);
    QCOMPARE(form->screen(), env().mainWindow()->screen());
    const QPoint offCentre =
        form->geometry().center() - form->screen()->availableGeometry().center();
    QVERIFY(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2);
}

void TestDesktop::escape_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Einstellungen") << "Einstellungen" << true;
    QTest::newRow("About") << "About" << true;
    QTest::newRow("picker") << "Kunde auswählen" << false;
    QTest::newRow("password") << "Passwort eingeben" << false;
}

void TestDesktop::escape()
{
    QFETCH(QString, caption);
    QFETCH(bool, closes);
    QVERIFY(createStore(env()));
    QPointer<QWidget> form = open(env(), caption);
    QVERIFY(QTest::qWaitForWindowActive(form));
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && (focus == form || form->isAncestorOf(focus)));
    QTest::keyClick(focus, Qt::Key_Escape);
    widgets::deleteClosed();
    QCOMPARE(form.isNull(), closes);
    if (!closes)
        QVERIFY(form->isVisible());
}

void TestDesktop::enterInSearchBoxDoesNothing_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("Kundenverwaltung") << "Kundenverwaltung";
    QTest::newRow("Abrechnung") << "Abrechnung";
    QTest::newRow("picker") << "Kunde auswählen";
}

// Enter in the search box neither searches nor presses a button; "Suche"
// finds the same text.
void TestDesktop::enterInSearchBoxDoesNothing()
{
    QFETCH(QString, caption);
    QVERIFY(createStore(env()));
    QPointer<QWidget> form = open(env(), caption);
    QListView* list = widgets::list(form);
    QCOMPARE(widgets::selectedRow(list), 0);
    // The last name of the fourth customer, which the first row lacks.
    const QString needle = list->model()->index(3, 0).data().toString().mid(23).trimmed();
    QVERIFY(!needle.isEmpty());
    QVERIFY(!list->model()->index(0, 0).data().toString().contains(needle));

    auto* box = child<QLineEdit>(form, "Text_Suche");
    box->setFocus();
    QTest::keyClicks(box, needle);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    widgets::deleteClosed();
    QVERIFY(form && form->isVisible());
    QCOMPARE(widgets::selectedRow(list), 0);
    QCOMPARE(box->text(), needle);

    widgets::click(form, "Cmd_Suche");
    QVERIFY(widgets::selectedRow(list) > 0);
}

void TestDesktop::accessKeysOfTheChildWinOverTheMenu_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menuEntry");
    QTest::newRow("Alt+D in the preview") << "Druck Vorschau" << int(Qt::Key_D) << "Cmd_Drucken"
                                          << "menu_Drucken";
    QTest::newRow("Alt+E in the preview")
        << "Druck Vorschau" << int(Qt::Key_E) << "Cmd_DruckerEinstellungen"
        << "menu_Einstellungen";
    QTest::newRow("Alt+K in Abrechnung") << "Abrechnung" << int(Qt::Key_K) << "Cmd_StrukturDrucken"
                                         << "menu_kv";
}

void TestDesktop::accessKeysOfTheChildWinOverTheMenu()
{
    QFETCH(QString, caption);
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(QString, menuEntry);
    FakePrinter printer;
    QVERIFY(createStore(env()));
    MDIForm_Main* main = env().mainWindow();
    QWidget* form = open(env(), caption);
    QVERIFY(QTest::qWaitForWindowActive(main));
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && form->isAncestorOf(focus));
    QSignalSpy pressed(child<QPushButton>(form, button), &QAbstractButton::clicked);
    QSignalSpy menu(child<QAction>(main, menuEntry), &QAction::triggered);
    if (button == "Cmd_Drucken")
        rec().expect("Soll diese Seite gedruckt werden ?", Answer::No);

    QTest::keyClick(focus, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(menu.count(), 0);
    QVERIFY(!Windows::instance().loaded<Form_Einstellungen>());
    QVERIFY(!Windows::instance().loaded<Form_KV>());
    if (auto* box = qobject_cast<QPlainTextEdit*>(focus))
        QCOMPARE(box->toPlainText(), QString()); // the key typed nothing
}

void TestDesktop::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QString>("question");
    QTest::newRow("customers") << "Kundenverwaltung"
                               << "Cmd_Clear" << false << "";
    QTest::newRow("accounting") << "Abrechnung"
                                << "Cmd_Suche" << false << "";
    QTest::newRow("preview, keypad") << "Druck Vorschau"
                                     << "Cmd_close" << true << "";
    QTest::newRow("maintenance") << "Spezial"
                                 << "Cmd_Kvl" << false
                                 << "Wollen sie wirklich die Verknüpfungen löschen ?";
    QTest::newRow("settings") << "Einstellungen"
                              << "Cmd_Ok" << false << "";
    QTest::newRow("picker, keypad") << "Kunde auswählen"
                                    << "Command1" << true << "";
    QTest::newRow("password") << "Passwort eingeben"
                              << "Cmd_Ok" << false << "";
}

void TestDesktop::enterPressesTheFocusedButton()
{
    QFETCH(QString, caption);
    QFETCH(QString, button);
    QFETCH(bool, keypad);
    QFETCH(QString, question);
    QVERIFY(createStore(env()));
    QWidget* form = open(env(), caption);
    auto* target = child<QPushButton>(form, button);
    QSignalSpy pressed(target, &QAbstractButton::clicked);
    if (!question.isEmpty())
        rec().expect(question, Answer::No);
    target->setFocus();
    if (keypad)
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(pressed.count(), 1);
}

void TestDesktop::focusOnOpening_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("control");
    QTest::newRow("maintenance") << "Spezial"
                                 << "Cmd_Kill";
    QTest::newRow("customers") << "Kundenverwaltung"
                               << "List1";
    QTest::newRow("picker") << "Kunde auswählen"
                            << "List1";
}

void TestDesktop::focusOnOpening()
{
    QFETCH(QString, caption);
    QFETCH(QString, control);
    QVERIFY(createStore(env()));
    QVERIFY(QTest::qWaitForWindowActive(env().mainWindow()));
    QWidget* form = open(env(), caption);
    QVERIFY(QTest::qWaitForWindowActive(form->window()));
    QCOMPARE(QApplication::focusWidget(), child(form, control));
}

void TestDesktop::separateWindowTakesAndGivesBackTheKeyboard_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("closeButton"); // empty: the close box
    QTest::newRow("Einstellungen, OK") << "Einstellungen"
                                       << "Cmd_Ok";
    QTest::newRow("About, close box") << "About"
                                      << "";
    QTest::newRow("picker, Abbrechen") << "Kunde auswählen"
                                       << "Command1";
}

// Opened, the window is the active one; closed, the keyboard is back at the
// control of the main window's active child that had it last.
void TestDesktop::separateWindowTakesAndGivesBackTheKeyboard()
{
    QFETCH(QString, caption);
    QFETCH(QString, closeButton);
    QVERIFY(createStore(env()));
    MDIForm_Main* main = env().mainWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    QWidget* kv = open(env(), "Kundenverwaltung");
    child(kv, "Text_Suche")->setFocus();
    QPointer<QWidget> form = open(env(), caption);
    QTRY_COMPARE(QApplication::activeWindow(), form.data());
    QWidget* last = kv->focusWidget();
    QVERIFY(last);

    if (closeButton.isEmpty())
        form->close();
    else
        widgets::click(form, qPrintable(closeButton));
    widgets::deleteClosed();
    QVERIFY(!form);
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QCOMPARE(main->mdiArea()->activeSubWindow(), kv);
    QCOMPARE(QApplication::focusWidget(), last);
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
