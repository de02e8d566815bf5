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

} // namespace

class TestDesktop : public Fixture
{
    Q_OBJECT

private slots:
    void childWindowsCascadeInsideTheArea_data();
    void childWindowsCascadeInsideTheArea();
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

void TestDesktop::childWindowsCascadeInsideTheArea_data()
{
    QTest::addColumn<QStringList>("order");
    const int n = int(std::size(childKinds));
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            if (b == a)
                continue;
            const QStringList two{childKinds[a].caption, childKinds[b].caption};
            QTest::newRow(qPrintable(two.join(", "))) << two;
            for (int c = 0; c < n; ++c) {
                if (c == a || c == b)
                    continue;
                const QStringList three = two + QStringList{childKinds[c].caption};
                QTest::newRow(qPrintable(three.join(", "))) << three;
            }
        }
    }
}

// Each window has its design size and its title bar inside the visible part
// of the area, not hidden under a window opened later; what reaches beyond
// can be scrolled to.
void TestDesktop::childWindowsCascadeInsideTheArea()
{
    QFETCH(QStringList, order);
    QVERIFY(createStore(env()));
    QMdiArea* area = env().mainWindow()->mdiArea();
    QCOMPARE(area->size(), twips::size(11880, 8310));
    QList<ChildForm*> opened;
    for (const QString& caption : order)
        opened << qobject_cast<ChildForm*>(open(env(), caption));

    const QRect visible = area->viewport()->rect();
    for (int i = 0; i < opened.size(); ++i) {
        ChildForm* form = opened.at(i);
        QVERIFY(form && form->isVisible());
        for (const ChildKind& kind : childKinds) {
            if (form->windowTitle() == kind.caption)
                QCOMPARE(form->clientSize(), twips::size(kind.width, kind.height));
        }
        const int title = titleBarHeight(form);
        const QRect titleBar(form->pos(), QSize(form->width(), title));
        const QRect seen = titleBar & visible;
        const QString where =
            QStringLiteral("%1 at %2,%3").arg(form->windowTitle()).arg(form->x()).arg(form->y());
        QVERIFY2(seen.topLeft() == titleBar.topLeft() && seen.height() == title, qPrintable(where));
        // At most the cascade's steps of it lie beyond the right edge.
        QVERIFY2(seen.width() >= qMin(titleBar.width(), visible.width()) - 4 * title,
                 qPrintable(where));
        const QPoint caption = titleBar.topLeft() + QPoint(title, title / 2);
        for (int later = i + 1; later < opened.size(); ++later)
            QVERIFY2(!opened.at(later)->geometry().contains(caption), qPrintable(where));
        const QRect frame = form->geometry();
        QVERIFY2(area->horizontalScrollBar()->maximum() >= frame.right() + 1 - visible.width(),
                 qPrintable(where));
        QVERIFY2(area->verticalScrollBar()->maximum() >= frame.bottom() + 1 - visible.height(),
                 qPrintable(where));
    }
}

void TestDesktop::reopenedWindowTakesTheSlotOfThatMoment()
{
    QVERIFY(createStore(env()));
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
