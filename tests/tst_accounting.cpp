#include "support/customerwrites.h"
#include "support/fixture.h"
#include "support/widgets.h"

#include "core/accounting/overview.h"
#include "core/accounting/recruitindex.h"
#include "core/accounting/structure.h"
#include "core/accounting/structurecolours.h"
#include "core/numbers/numbertext.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "core/store/fieldaccess.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/output/Form_Drucken.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"
#include "testkit/fullpass.h"
#include "testkit/recruitindexbuilds.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <random>

using store::repository;

namespace {

void collect(const QTreeWidgetItem* item, int depth, QStringList& lines, QList<QColor>& colours,
             bool& parentsOpen)
{
    lines << QString(2 * depth, QLatin1Char(' ')) + item->text(0);
    colours << item->foreground(0).color();
    if (item->childCount() > 0 && !item->isExpanded())
        parentsOpen = false;
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), depth + 1, lines, colours, parentsOpen);
}

// The tree as lines indented by two blanks a level; every node with
// children must be open.
QStringList treeLines(QTreeWidget* tree, QList<QColor>* colours = nullptr)
{
    QStringList lines;
    QList<QColor> c;
    bool parentsOpen = true;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collect(tree->topLevelItem(i), 0, lines, c, parentsOpen);
    if (!parentsOpen)
        lines << QStringLiteral("<a node with children is closed>");
    if (colours)
        *colours = c;
    return lines;
}

} // namespace

class TestAccounting : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void structure_data();
    void structure();
    void indexMatchesFullPasses();
    void overviewInPiecesIsOnePass();
    void indexIsBuiltOncePerChange();
    void colourSchemes();

    void openingDrawsFirstRow();
    void listRowsAndClickDraws();
    void search_data();
    void search();
    void focusOrder();
    void resizeRules();
    void refillAfterChange();
    void refillAfterSaveInCustomerWindow();
    void emptyTable();
    void clickBesideRowsKeepsDrawing();
    void noRowOrNodeLimits();
    void treeShowsEveryEntryWhole_data();
    void treeShowsEveryEntryWhole();
    void treeDrawsOnLightBaseUnderDarkTheme();
};

void TestAccounting::initTestCase()
{
    fonts::installSubstitutions();
}

void TestAccounting::structure_data()
{
    QTest::addColumn<QList<Kundensatz>>("rows");
    QTest::addColumn<int>("selectedId");
    QTest::addColumn<QString>("rates");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("total");

    const Kundensatz top = customer(1, "Otto", "Oben", 0, 999.0);
    QTest::newRow("one recruit at 7 %")
        << QList<Kundensatz>{top, numbered(customer(2, "Anna", "Berg", 1, 100.0), "1001")} << 1
        << "7;4;3;2" << QStringList{"Otto Oben", "  1001 - Anna Berg - 100 € - 7 €"} << "7";
    QTest::newRow("no recruits") << QList<Kundensatz>{top, customer(2, "B", "Y", 0, 100.0)} << 1
                                 << "7;4;3;2" << QStringList{"Otto Oben"} << "0";
    QTest::newRow("inactive selected customer")
        << QList<Kundensatz>{customer(1, "Otto", "Oben", 0, 10.0, false),
                             customer(2, "B", "Y", 1, 100.0)}
        << 1 << "7;4;3;2" << QStringList{"Otto Oben"} << "0";
    QTest::newRow("inactive line-1 customer with recruits")
        << QList<Kundensatz>{top, customer(2, "B", "Y", 1, 100.0, false),
                             customer(3, "C", "Z", 2, 100.0)}
        << 1 << "7;4;3;2" << QStringList{"Otto Oben", "  (B Y)", "    K3 - C Z - 100 € - 4 €"}
        << "4";
    QTest::newRow("four lines give 16, the fifth is left out")
        << QList<Kundensatz>{top,
                             customer(2, "L1", "X", 1, 100.0),
                             customer(3, "L2", "X", 2, 100.0),
                             customer(4, "L3", "X", 3, 100.0),
                             customer(5, "L4", "X", 4, 100.0),
                             customer(6, "L5", "X", 5, 100.0)}
        << 1 << "7;4;3;2"
        << QStringList{"Otto Oben", "  K2 - L1 X - 100 € - 7 €", "    K3 - L2 X - 100 € - 4 €",
                       "      K4 - L3 X - 100 € - 3", "        K5 - L4 X - 100 € - 2 €"}
        << "16";
    QTest::newRow("halves round to the even neighbour")
        << QList<Kundensatz>{top, customer(2, "B", "Y", 1, 12.5), customer(3, "C", "Z", 1, 13.5)}
        << 1 << "7;4;3;2"
        << QStringList{"Otto Oben", "  K2 - B Y - 12,5 € - 0,84 €", "  K3 - C Z - 13,5 € - 0,98 €"}
        << "1,82";
    QTest::newRow("siblings in table order, each with his downline")
        << QList<Kundensatz>{top, customer(2, "B", "Y", 1, 100.0), customer(3, "C", "Z", 1, 200.0),
                             customer(4, "D", "W", 2, 300.0)}
        << 1 << "7;4;3;2"
        << QStringList{"Otto Oben", "  K2 - B Y - 100 € - 7 €", "    K4 - D W - 300 € - 12 €",
                       "  K3 - C Z - 200 € - 14 €"}
        << "33";
    QTest::newRow("rate 0 and a fractional rate")
        << QList<Kundensatz>{top, customer(2, "B", "Y", 1, 100.0), customer(3, "C", "Z", 2, 100.0)}
        << 1 << "2,5;0;3;2"
        << QStringList{"Otto Oben", "  K2 - B Y - 100 € - 2,5 €", "    K3 - C Z - 100 € - 0 €"}
        << "2,5";
    QTest::newRow("recruiting circle counts again, four lines deep")
        << QList<Kundensatz>{customer(1, "A", "X", 3, 100.0), customer(2, "B", "Y", 1, 200.0),
                             customer(3, "C", "Z", 2, 300.0)}
        << 1 << "7;4;3;2"
        << QStringList{"A X", "  K2 - B Y - 200 € - 14 €", "    K3 - C Z - 300 € - 12 €",
                       "      K1 - A X - 100 € - 3", "        K2 - B Y - 200 € - 4 €"}
        << "33";
    QTest::newRow("a price beyond 32 bits is rounded on 64")
        << QList<Kundensatz>{top, customer(2, "B", "Y", 1, 5000000000.5)} << 1 << "7;4;3;2"
        << QStringList{"Otto Oben", "  K2 - B Y - 5000000000,5 € - 350000000 €"} << "350000000";
    QTest::newRow("selected further down the table")
        << QList<Kundensatz>{customer(1, "A", "X", 2, 100.0), customer(2, "B", "Y", 0, 100.0),
                             customer(7, "C", "Z", 2, 50.0)}
        << 2 << "7;4;3;2"
        << QStringList{"B Y", "  K1 - A X - 100 € - 7 €", "  K7 - C Z - 50 € - 3,5 €"} << "10,5";
}

void TestAccounting::structure()
{
    QFETCH(QList<Kundensatz>, rows);
    QFETCH(int, selectedId);
    QFETCH(QString, rates);
    QFETCH(QStringList, tree);
    QFETCH(QString, total);

    QVERIFY(env().createStore(rows));
    TestEnv::storeRates(rates);
    Form_Abrechnung* form = openAccounting(env());
    QVERIFY(form);
    auto* list = widgets::child<QListView>(form, "List1");
    widgets::clickRow(list, repository().indexOfId(selectedId));
    QCOMPARE(widgets::selectedRow(list), repository().indexOfId(selectedId));
    QCOMPARE(treeLines(widgets::child<QTreeWidget>(form, "TreeView1")), tree);
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), total);
}

void TestAccounting::indexMatchesFullPasses()
{
    // Random data with what the windows never create: circles, customers
    // recruited by themselves, recruiters that do not exist, gaps in the IDs.
    std::mt19937 random(20240607);
    QList<Kundensatz> rows;
    int id = 0;
    for (int i = 0; i < 250; ++i) {
        id += 1 + int(random() % 3);
        const int von = random() % 5 == 0 ? 0 : int(random() % unsigned(id + 20)) + 1;
        const double preis = double(random() % 4000) / 4.0;
        rows << customer(id, QStringLiteral("V%1").arg(id), QStringLiteral("N%1").arg(id), von,
                         preis, random() % 7 != 0);
    }
    QVERIFY(env().createStore(rows));
    const accounting::Rates rates{{7.0, 4.5, 3.3, 2.0}};
    const QDate day(2024, 2, 29);
    const QVector<Kundensatz>& records = repository().records();
    const accounting::RecruitIndex& index = accounting::sharedRecruitIndex(store::repository());
    const accounting::RefundBases bases(records);
    for (int row = 0; row < records.size(); ++row) {
        const accounting::Structure fast = accounting::buildStructure(records, index, row, rates);
        const accounting::Structure slow = testkit::fullpass::structureOfRow(row, rates);
        QCOMPARE(fast.entries.size(), slow.entries.size());
        for (int e = 0; e < fast.entries.size(); ++e) {
            QCOMPARE(fast.entries[e].record, slow.entries[e].record);
            QCOMPARE(fast.entries[e].parent, slow.entries[e].parent);
            QCOMPARE(fast.entries[e].text, slow.entries[e].text);
        }
        // The same sums in the same order: equal to the last bit.
        QVERIFY(fast.total == slow.total);
        QVERIFY(accounting::totalRefund(bases, index, row, rates) == fast.total);
        QCOMPARE(accounting::structureReport(fast, day), accounting::structureReport(slow, day));
    }
    const accounting::Overview fast = accounting::computeOverview(records, index, rates);
    const accounting::Overview slow = testkit::fullpass::overview(rates);
    QVERIFY(fast.entries.size() > 50);
    QCOMPARE(accounting::overviewReport(records, fast), accounting::overviewReport(records, slow));
    QCOMPARE(accounting::overviewReport(records, index, rates),
             accounting::overviewReport(records, slow));
}

// A table large enough for the overview to be written in several pieces,
// the last one short: the joined report is the one that the entries written
// one after the other give, its sum added up in the same order.
void TestAccounting::overviewInPiecesIsOnePass()
{
    std::mt19937 random(20261225);
    QVector<Kundensatz> records;
    const int count = 3 * 65536 + 4321;
    records.reserve(count);
    for (int id = 1; id <= count; ++id) {
        Kundensatz k;
        k.ID = id;
        k.Active = random() % 5 != 0;
        k.Vorname = QStringLiteral("Jürgen");
        k.Nachname = QStringLiteral("Strauß%1").arg(id % 977);
        k.KundenNummer = QStringLiteral("K-%1").arg(id);
        k.Preis = double(random() % 100000) / 7.0;
        k.Von = id > 3 && random() % 4 != 0 ? int(random() % unsigned(id - 1)) + 1 : 0;
        records.append(k);
    }
    const accounting::RecruitIndex index(records);
    const accounting::Rates rates{{7.0, 4.5, 3.3, 2.1}};
    const accounting::Overview oneByOne = accounting::computeOverview(records, index, rates);
    QVERIFY(oneByOne.entries.size() > 2 * 65536 / 3);
    QVERIFY(oneByOne.entries.last().record > 3 * 65536);
    QCOMPARE(accounting::overviewReport(records, index, rates),
             accounting::overviewReport(records, oneByOne));
}

void TestAccounting::indexIsBuiltOncePerChange()
{
    QVERIFY(env().createStore(
        {customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0), customer(3, "C", "Z", 0, 100.0)}));
    Form_Abrechnung* form = openAccounting(env());
    auto* list = widgets::child<QListView>(form, "List1");
    const testkit::RecruitIndexBuilds builds;
    for (int row : {1, 2, 0})
        widgets::clickRow(list, row);
    widgets::child<QPushButton>(form, "Cmd_Ubersicht")->click();
    QCOMPARE(builds.count(), 0);

    // C now recruited by A: the next drawing sees it.
    QVERIFY(customerwrites::update(2, {{"Von", 1}}));
    Windows::instance().refreshCustomerLists();
    QCOMPARE(builds.count(), 1);
    QCOMPARE(treeLines(widgets::child<QTreeWidget>(form, "TreeView1")),
             (QStringList{"A X", "  K2 - B Y - 100 € - 7 €", "  K3 - C Z - 100 € - 7 €"}));
}

void TestAccounting::colourSchemes()
{
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "X", 1, 1.0),
                               customer(3, "C", "X", 2, 1.0), customer(4, "D", "X", 3, 1.0),
                               customer(5, "E", "X", 4, 1.0)}));
    Form_Abrechnung* form = openAccounting(env());
    auto* tree = widgets::child<QTreeWidget>(form, "TreeView1");
    const QList<QColor> farbe{QColor(0, 0, 0), QColor(155, 0, 0), QColor(20, 100, 20),
                              QColor(0, 0, 155), QColor(120, 120, 0)};
    const QList<QColor> schwarz(5, QColor(0, 0, 0));
    QList<QColor> colours;
    treeLines(tree, &colours);
    QCOMPARE(colours, farbe); // the load chooses "Farbe"

    Form_Abrechnung::SetFarbeStruktur(0);
    treeLines(tree, &colours);
    QCOMPARE(colours, farbe); // shows only at the next drawing
    form->StrukturZeichnen(0);
    treeLines(tree, &colours);
    QCOMPARE(colours, schwarz);
    Form_Abrechnung::SetFarbeStruktur(2); // no such scheme: nothing changes
    form->StrukturZeichnen(0);
    treeLines(tree, &colours);
    QCOMPARE(colours, schwarz);

    // The legend keeps its own colours whatever the scheme.
    const QColor legend[] = {QColor(192, 0, 0), QColor(0, 128, 0), QColor(0, 0, 192),
                             QColor(192, 192, 0)};
    for (int i = 0; i < 4; ++i) {
        auto* square = form->findChild<QWidget*>(QStringLiteral("Picture_Linie%1").arg(i + 1));
        QVERIFY(square->autoFillBackground());
        QCOMPARE(square->palette().color(QPalette::Window), legend[i]);
    }
    // Closing and reopening the window brings "Farbe" back.
    form->close();
    widgets::deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_Abrechnung>());
    form = openAccounting(env());
    treeLines(widgets::child<QTreeWidget>(form, "TreeView1"), &colours);
    QCOMPARE(colours, farbe);
}

void TestAccounting::openingDrawsFirstRow()
{
    QVERIFY(env().createDemo());
    QVERIFY(QTest::qWaitForWindowActive(env().mainWindow()));
    Form_Abrechnung* form = openAccounting(env());
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QString("Abrechnung"));
    QCOMPARE(form->clientSize(), twips::size(11880, 7890));
    QCOMPARE(env().mainWindow()->mdiArea()->activeSubWindow(), form);
    auto* list = widgets::child<QListView>(form, "List1");
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(widgets::selectedRow(list), 0);
    QCOMPARE(list->model()->rowCount(), 30);
    auto* tree = widgets::child<QTreeWidget>(form, "TreeView1");
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("Anna Bäcker"));
    QCOMPARE(treeLines(tree).size(), 18);

    auto* preis = widgets::child<QLabel>(form, "Label_Preis");
    QCOMPARE(preis->text(), QString("56,49"));
    // A screen reader names the amount.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(preis);
    QCOMPARE(spoken->text(QAccessible::Name), QString("Rückvergütung"));
    QCOMPARE(spoken->text(QAccessible::Description), QString("56,49 €"));
    QCOMPARE(preis->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    auto* euro = widgets::child<QLabel>(form, "Label_Euro");
    QCOMPARE(euro->text(), QString("€"));
    QVERIFY(euro->geometry().right() < preis->x());
    QCOMPARE(preis->geometry().top(), euro->geometry().top());
    // The label grows with its text so that nothing is cut off.
    QVERIFY(preis->width() >= preis->sizeHint().width());
}

void TestAccounting::listRowsAndClickDraws()
{
    QVERIFY(env().createStore({numbered(customer(1, "Anna", "Berg", 0, 10.0), "1001"),
                               customer(2, "Bernd", "Inaktiv", 1, 20.0, false),
                               customer(3, "Maximilianus", "Lang", 1, 30.0),
                               customer(4, "Dreizehnbuchs", "Lang", 1, 40.0)}));
    Form_Abrechnung* form = openAccounting(env());
    auto* list = widgets::child<QListView>(form, "List1");
    const QAbstractItemModel* m = list->model();
    QCOMPARE(m->index(0, 0).data().toString(),
             QString("1001      Anna         Berg                "));
    // Inactive: no customer number, ten blanks.
    QCOMPARE(m->index(1, 0).data().toString(),
             QString(10, ' ') + QString("Bernd        Inaktiv             "));
    // Twelve letters keep the column, thirteen push the last name one place on.
    QCOMPARE(m->index(2, 0).data().toString().indexOf("Lang"), 23);
    QCOMPARE(m->index(3, 0).data().toString().indexOf("Lang"), 24);
    QCOMPARE(list->font().family(), QString("Courier"));

    widgets::clickRow(list, 2);
    QCOMPARE(widgets::selectedRow(list), 2);
    QCOMPARE(treeLines(widgets::child<QTreeWidget>(form, "TreeView1")),
             QStringList{"Maximilianus Lang"});
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("0"));
    // Keys move the selection and draw as well.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(widgets::selectedRow(list), 1);
    QCOMPARE(treeLines(widgets::child<QTreeWidget>(form, "TreeView1")),
             QStringList{"Bernd Inaktiv"});
}

void TestAccounting::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    // Row 1 is selected before each search.
    QTest::newRow("capitals find small letters") << "SCHMIDT" << 2;
    QTest::newRow("umlauts in either case") << "MÜLLER" << 3;
    QTest::newRow("two digits: the first row from the top") << "02" << 0;
    QTest::newRow("across the column blanks") << "Eva   " << 2;
    QTest::newRow("no match keeps the selection") << "Zander" << 1;
    QTest::newRow("empty box does nothing") << "" << 1;
}

void TestAccounting::search()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QVERIFY(env().createStore({numbered(customer(1, "Karl", "Abel"), "7020"),
                               numbered(customer(2, "Berta", "Brandt"), "7102"),
                               numbered(customer(3, "Eva", "Schmidt"), "7302"),
                               numbered(customer(4, "Jörg", "Müller"), "7402")}));
    Form_Abrechnung* form = openAccounting(env());
    auto* list = widgets::child<QListView>(form, "List1");
    widgets::clickRow(list, 1);
    auto* box = widgets::child<QLineEdit>(form, "Text_Suche");
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return); // Enter does not search
    QCOMPARE(widgets::selectedRow(list), 1);
    QTest::mouseClick(widgets::child<QPushButton>(form, "Cmd_Suche"), Qt::LeftButton);
    QCOMPARE(widgets::selectedRow(list), row);
    QCOMPARE(widgets::child<QTreeWidget>(form, "TreeView1")->topLevelItem(0)->text(0),
             repository().records()[row].Vorname + ' ' + repository().records()[row].Nachname);
}

void TestAccounting::focusOrder()
{
    QVERIFY(env().createStore({customer(1, "A", "X")}));
    Form_Abrechnung* form = openAccounting(env());
    QStringList order;
    QWidget* w = widgets::child<QListView>(form, "List1");
    for (int i = 0; i < 6; ++i) {
        order << w->objectName();
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || w->objectName().isEmpty() ||
               w->objectName().startsWith("qt_"));
    }
    QCOMPARE(order, (QStringList{"List1", "TreeView1", "Cmd_Suche", "Text_Suche", "Cmd_Ubersicht",
                                 "Cmd_StrukturDrucken"}));
    for (const char* name : {"Cmd_Ubersicht", "Cmd_StrukturDrucken", "Cmd_Suche"}) {
        auto* b = widgets::child<QPushButton>(form, name);
        QVERIFY(!b->isDefault() && !b->autoDefault());
    }
    QVERIFY(!widgets::child<QPushButton>(form, "Cmd_")->isEnabled());
}

void TestAccounting::resizeRules()
{
    QVERIFY(env().createStore({customer(1, "A", "X")}));
    Form_Abrechnung* form = openAccounting(env());
    auto* list = widgets::child<QListView>(form, "List1");
    auto* tree = widgets::child<QTreeWidget>(form, "TreeView1");
    auto* square = widgets::child<QWidget>(form, "Picture_Linie1");
    const int h = square->height();
    QCOMPARE(h, twips::toPixels(255));
    const int listWidth = list->width();

    form->setClientSize(QSize(900, 600));
    QCOMPARE(list->height(), 600 - list->y() - 2 * h);
    QCOMPARE(tree->width(), 900 - tree->x());
    QCOMPARE(tree->height(), 600 - tree->y() - 2 * h);
    QCOMPARE(list->width(), listWidth);
    const int band = tree->y() + tree->height() + h / 2;
    for (const char* name :
         {"Picture_Linie1", "Picture_Linie2", "Picture_Linie3", "Picture_Linie4", "Label_Linie1",
          "Label_Linie2", "Label_Linie3", "Label_Linie4", "Cmd_Suche", "Text_Suche"})
        QCOMPARE(widgets::child<QWidget>(form, name)->y(), band);
    QCOMPARE(widgets::child<QWidget>(form, "Picture_Linie3")->x(), twips::toPixels(8040));
    QCOMPARE(widgets::child<QWidget>(form, "Cmd_Ubersicht")->pos(),
             twips::rect(1440, 0, 1, 1).topLeft());

    // Too small for the list and the tree: they keep their last positive sizes.
    const QSize listSize = list->size();
    const QSize treeSize = tree->size();
    form->setClientSize(QSize(60, 40));
    QCOMPARE(list->size(), listSize);
    QCOMPARE(tree->size(), treeSize);
    QCOMPARE(square->y(), band);
}

void TestAccounting::refillAfterChange()
{
    QVERIFY(env().createStore(
        {customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0), customer(3, "C", "Z", 0, 0.0)}));
    env().mainWindow();
    // A refill while the window is closed builds it hidden and draws row 0.
    Windows::instance().refreshCustomerLists();
    Form_Abrechnung* form = Windows::instance().loaded<Form_Abrechnung>();
    QVERIFY(form);
    QVERIFY(!form->isVisible());
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("7"));
    // Every drawing makes sure the preview exists, without showing it.
    QVERIFY(Windows::instance().loaded<Form_Drucken>());
    QVERIFY(!Windows::instance().loaded<Form_Drucken>()->isVisible());

    openAccounting(env());
    QCOMPARE(Windows::instance().loaded<Form_Abrechnung>(), form);
    auto* list = widgets::child<QListView>(form, "List1");
    widgets::clickRow(list, 2);
    // A new customer, as the customer window stores one, then its refill.
    QVERIFY(customerwrites::insert({{"ID", 4},
                                    {"Vorname", "D"},
                                    {"Nachname", "W"},
                                    {"KundenNummer", "K4"},
                                    {"Preis", 200.0},
                                    {"Von", 1}}));
    Windows::instance().refreshCustomerLists();
    QCOMPARE(list->model()->rowCount(), 4);
    QCOMPARE(widgets::selectedRow(list), 0);
    QCOMPARE(treeLines(widgets::child<QTreeWidget>(form, "TreeView1")),
             (QStringList{"A X", "  K2 - B Y - 100 € - 7 €", "  K4 - D W - 200 € - 14 €"}));
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("21"));
}

void TestAccounting::refillAfterSaveInCustomerWindow()
{
    QVERIFY(env().createStore(
        {customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0), customer(3, "C", "Z", 0, 0.0)}));
    Form_Abrechnung* form = openAccounting(env());
    auto* list = widgets::child<QListView>(form, "List1");
    widgets::clickRow(list, 2);
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("0"));

    // B's price changed and saved in the customer window.
    QWidget* kv = openKv(env());
    widgets::clickRow(kv, 1);
    QLineEdit* preis = widgets::box(kv, 6);
    preis->selectAll();
    QTest::keyClicks(preis, "200");
    rec().expect("Änderungen wurden gespeichert !");
    widgets::click(kv, "Cmd_Andern");
    QCOMPARE(widgets::selectedRow(list), 0);
    QCOMPARE(treeLines(widgets::child<QTreeWidget>(form, "TreeView1")),
             (QStringList{"A X", "  K2 - B Y - 200 € - 14 €"}));
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("14"));
}

// A click below the last row leaves the selected customer drawn.
void TestAccounting::clickBesideRowsKeepsDrawing()
{
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0)}));
    Form_Abrechnung* form = openAccounting(env());
    QListView* view = widgets::list(form);
    QCOMPARE(widgets::selectedRow(form), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(10, view->viewport()->height() - 5));
    QCOMPARE(widgets::selectedRow(form), 0);
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("7"));
    QCOMPARE(widgets::child<QTreeWidget>(form, "TreeView1")->topLevelItem(0)->text(0),
             QString("A X"));
}

void TestAccounting::emptyTable()
{
    QVERIFY(env().createStore());
    Form_Abrechnung* form = openAccounting(env());
    QCOMPARE(widgets::child<QListView>(form, "List1")->model()->rowCount(), 0);
    QCOMPARE(widgets::child<QTreeWidget>(form, "TreeView1")->topLevelItemCount(), 0);
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), QString("Preis"));

    // All customers deleted while a structure is shown: nothing of it stays.
    freshEnv(TestEnv::Settings::AlreadyUsed);
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y", 1, 100.0)}));
    form = openAccounting(env());
    auto* preis = widgets::child<QLabel>(form, "Label_Preis");
    QCOMPARE(preis->text(), QString("7"));
    QVERIFY(customerwrites::told(repository().deleteAll()));
    Windows::instance().refreshCustomerLists();
    QCOMPARE(widgets::child<QListView>(form, "List1")->model()->rowCount(), 0);
    QCOMPARE(widgets::child<QTreeWidget>(form, "TreeView1")->topLevelItemCount(), 0);
    QCOMPARE(preis->text(), QString("Preis"));
}

void TestAccounting::noRowOrNodeLimits()
{
    // 100,001 recruits of one customer on line 1, and the list beyond 32,767 rows.
    constexpr int recruits = 100001;
    QList<Kundensatz> rows{customer(1, "Groß", "Werber")};
    for (int id = 2; id <= recruits + 1; ++id)
        rows << customer(id, "R", QString::number(id), 1, 1.0);
    rows << customer(recruits + 2, "Letzter", "Kunde", recruits + 1, 100.0);
    QVERIFY(env().createStore(rows));
    Form_Abrechnung* form = openAccounting(env());
    auto* tree = widgets::child<QTreeWidget>(form, "TreeView1");
    QCOMPARE(tree->topLevelItem(0)->childCount(), recruits);
    QCOMPARE(tree->topLevelItem(0)->child(recruits - 1)->text(0),
             QString("K100002 - R 100002 - 1 € - 0,07 €"));
    // 100,001 × 0,07 plus 100 × 4 %, summed one by one.
    double total = 0.0;
    for (int i = 0; i < recruits; ++i)
        total += 0.07;
    total += 4.0;
    QCOMPARE(widgets::child<QLabel>(form, "Label_Preis")->text(), numbertext::fromDouble(total));

    auto* list = widgets::child<QListView>(form, "List1");
    QCOMPARE(list->model()->rowCount(), recruits + 2);
    auto* box = widgets::child<QLineEdit>(form, "Text_Suche");
    box->setText("Letzter");
    widgets::child<QPushButton>(form, "Cmd_Suche")->click();
    QCOMPARE(widgets::selectedRow(list), recruits + 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("Letzter Kunde"));
}

void TestAccounting::treeShowsEveryEntryWhole_data()
{
    const QString longFirst = "Maximiliane-Annett";    // 18 of 20
    const QString longLast = "Wunderlich-Schönberg";   // 20 of 20
    const QString longNumber = "K-2026-0000000000001"; // 20 of 20
    QTest::addColumn<QList<Kundensatz>>("rows");
    QTest::addColumn<bool>("sideways"); // wider than the tree
    QTest::newRow("long entry on line 1")
        << QList<Kundensatz>{customer(1, "Otto", "Oben"),
                             numbered(customer(2, longFirst, longLast, 1, 1234567.5), longNumber),
                             customer(3, "B", "Y", 1, 10.0)}
        << true;
    QTest::newRow("the top node is the widest")
        << QList<Kundensatz>{customer(1, longFirst, longLast), customer(2, "B", "Y", 1, 1.0)}
        << false;
    QTest::newRow("a shorter text four lines deep is the widest")
        << QList<Kundensatz>{customer(1, "Otto", "Oben"),
                             customer(2, "B", "Y", 1, 1.0),
                             customer(3, "C", "Z", 2, 1.0),
                             customer(4, "D", "W", 3, 1.0),
                             numbered(customer(5, longFirst, "Wunderlich", 4, 99999.0), longNumber),
                             numbered(customer(6, longFirst, "Wunderlich-Sch", 1, 9.0), longNumber)}
        << true;
}

void TestAccounting::treeShowsEveryEntryWhole()
{
    QFETCH(QList<Kundensatz>, rows);
    QFETCH(bool, sideways);
    QVERIFY(env().createStore(rows));
    Form_Abrechnung* form = openAccounting(env());
    auto* tree = widgets::child<QTreeWidget>(form, "TreeView1");
    QCOMPARE(tree->textElideMode(), Qt::ElideNone);
    const QFontMetrics metrics(tree->font());
    int widest = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QRect cell = tree->visualItemRect(*it);
        const int text = metrics.horizontalAdvance((*it)->text(0));
        QVERIFY2(text <= cell.width(), qPrintable((*it)->text(0)));
        widest = qMax(widest, cell.x() + text);
    }
    const int column = tree->header()->sectionSize(0);
    QVERIFY(column >= widest);
    QVERIFY(column <= widest + 2 * tree->indentation()); // no wider than its entries
    const int beyond = column - tree->viewport()->width();
    QCOMPARE(beyond > 0, sideways);
    QCOMPARE(tree->horizontalScrollBar()->maximum(), qMax(0, beyond));
}

void TestAccounting::treeDrawsOnLightBaseUnderDarkTheme()
{
    const QPalette before = QApplication::palette();
    QPalette dark(QColor(53, 53, 53), QColor(30, 30, 30));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "X", 1, 1.0)}));
    Form_Abrechnung* form = openAccounting(env());
    auto* tree = widgets::child<QTreeWidget>(form, "TreeView1");
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    QCOMPARE(tree->palette().color(QPalette::Base), white);
    QCOMPARE(tree->palette().color(QPalette::Text), black);
    QCOMPARE(tree->topLevelItem(0)->foreground(0).color(), black);
    const QImage shown = tree->viewport()->grab().toImage();
    QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), white);
    // The rest of the window follows the theme, the tree's scroll bars too,
    // also when the theme changes while the window is open.
    QCOMPARE(widgets::child<QListView>(form, "List1")->palette().color(QPalette::Base),
             QColor(30, 30, 30));
    QCOMPARE(tree->verticalScrollBar()->palette().color(QPalette::WindowText),
             QColor(230, 230, 230));
    QApplication::setPalette(before);
    QTRY_COMPARE(tree->verticalScrollBar()->palette().color(QPalette::WindowText),
                 before.color(QPalette::WindowText));
    QCOMPARE(tree->palette().color(QPalette::Base), white);
}

QTEST_MAIN(TestAccounting)
#include "tst_accounting.moc"
