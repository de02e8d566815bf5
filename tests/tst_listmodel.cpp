// The customer lists of the customer window, the accounting window and the
// picker: the row texts, the search (QString::toUpper of the row and of the
// search text), a list of 100,000 customers whose rows are made only when
// shown, and how the lists follow a save, a create and a delete.

#include "support/fixture.h"
#include "support/widgets.h"

#include "core/store/customerrow.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/widgets/customerlistmodel.h"
#include "gui/widgets/customerlistview.h"
#include "gui/windows/windows.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeWidget>

using messages::Answer;
using namespace widgets;

namespace {

const QString Gespeichert = QStringLiteral("Änderungen wurden gespeichert !");
const QString LoeschenFrage = QStringLiteral("Soll nun wirklich Kunde gelöscht werden ?");

// Umlauts, "ß", a first name longer than its column, empty names, a
// deactivated customer, letters whose capitals lie beyond Latin-1 or are
// longer than they are, and a last row with a number of its own.
QList<Kundensatz> fixture()
{
    return {customer(1, "Anna", "Adler"),
            customer(2, "Jürgen", "Strauß"),
            customer(3, "Maximilian-Georg", "Weiss"),
            customer(4, "", ""),
            customer(5, "Özlem", "Äbelé", 0, 0.0, false),
            customer(6, QString::fromUtf8("E\uFB00i"), QString::fromUtf8("Σοφία")),
            customer(7, "ÿvonne", "µ-Müller"),
            numbered(customer(8, "Otto", "Ott"), "K-LAST")};
}

const QStringList fixtureRows = {
    "K1        Anna         Adler               ",
    "K2        Jürgen       Strauß              ",
    "K3        Maximilian-Georg Weiss               ",
    "K4                                         ",
    "          Özlem        Äbelé               ",
    QString::fromUtf8("K6        E\uFB00i          Σοφία               "),
    QString::fromUtf8("K7        ÿvonne       µ-Müller            "),
    "K-LAST    Otto         Ott                 ",
};

QStringList rowsOf(const QAbstractItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

// The row the search finds by its definition: the first whose text, in
// capitals, contains the search text in capitals.
int firstByToUpper(const QStringList& rows, const QString& text)
{
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].toUpper().contains(text.toUpper()))
            return row;
    }
    return -1;
}

// Counts what the view asks of the model.
class CountingModel : public CustomerListModel
{
public:
    CountingModel() : CustomerListModel(store::repository()) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            ++asked;
        return CustomerListModel::data(index, role);
    }
    mutable int asked = 0;
};

} // namespace

class TestListModel : public Fixture
{
    Q_OBJECT
private slots:
    void rowTextsInEveryList();
    void search_data();
    void search();
    void hundredThousandRowsMadeWhenShown();
    void changesFollowInBothListsNotInThePicker();
    void refillWithoutAChangeSelectsTheFirstRow();
    void windowsShowTheInstalledRepository();
};

void TestListModel::rowTextsInEveryList()
{
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env());
    Form_Abrechnung* ab = openAccounting(env());
    click(kv, "cmd_GeworbenVon");
    Form_KundeAuswahl* picker = Windows::instance().loaded<Form_KundeAuswahl>();
    QVERIFY(picker);
    for (QWidget* form :
         {static_cast<QWidget*>(kv), static_cast<QWidget*>(ab), static_cast<QWidget*>(picker)}) {
        QCOMPARE(rowsOf(list(form)->model()), fixtureRows);
        QCOMPARE(list(form)->model()->index(7, 0).data(Qt::AccessibleTextRole).toString(),
                 fixtureRows[7]);
        QCOMPARE(selectedRow(form), 0);
    }
    QCOMPARE(kv->listModel()->idAt(7), 8);
    QCOMPARE(kv->listModel()->rowText(8), QString());
    QCOMPARE(customerRow(store::repository().records().at(2)), fixtureRows[2]);
}

void TestListModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row"); // -1: nothing found
    QTest::newRow("ß found by ss") << "strauss" << 1;
    QTest::newRow("ß in the search text") << "STRAUß" << 1;
    QTest::newRow("ß in the search text, ss in the row") << "weiß" << 2;
    QTest::newRow("ss: the ß comes first") << "ss" << 1;
    QTest::newRow("one blank after a long first name") << "maximilian-georg weiss" << 2;
    QTest::newRow("across the filling blanks") << "anna         adl" << 0;
    QTest::newRow("blanks alone") << "         " << 0;
    QTest::newRow("empty names") << "k4                    " << 3;
    QTest::newRow("umlauts in lower case") << "özlem        äbelé" << 4;
    QTest::newRow("number of a deactivated customer") << "k5" << -1;
    QTest::newRow("ligature in the row") << "effi" << 5;
    QTest::newRow("Greek") << QString::fromUtf8("σοφία") << 5;
    QTest::newRow("ÿ, whose capital is beyond Latin-1") << "ÿVONNE" << 6;
    QTest::newRow("micro sign") << "µ-müller" << 6;
    QTest::newRow("micro sign as Greek capital") << QString::fromUtf8("\u039C-MÜLLER") << 6;
    QTest::newRow("the last row") << "k-last" << 7;
    QTest::newRow("no match") << "xyz" << -1;
    QTest::newRow("empty text") << "" << -1;
}

void TestListModel::search()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    if (!text.isEmpty())
        QCOMPARE(firstByToUpper(fixtureRows, text), row);
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env());
    QCOMPARE(kv->listModel()->findRow(text), row);
    // Through the accounting window's button: the row is selected, or the
    // selection stays where it was.
    Form_Abrechnung* ab = openAccounting(env());
    clickRow(ab, 3);
    child<QLineEdit>(ab, "Text_Suche")->setText(text);
    click(ab, "Cmd_Suche");
    QCOMPARE(selectedRow(ab), row < 0 ? 3 : row);
}

void TestListModel::hundredThousandRowsMadeWhenShown()
{
    constexpr int Count = 100000;
    QList<Kundensatz> customers;
    customers.reserve(Count);
    for (int id = 1; id <= Count; ++id)
        customers.append(customer(id, id % 2 ? "Käthe" : "Jürgen", id == 77777 ? "Groß" : "Weiß"));
    QVERIFY(env().createStore(customers));

    CountingModel model;
    model.refill();
    QWidget window;
    QListView* view =
        customerlist::create(&window, "List1", "Kundenliste", {240, 600, 4485, 5910}, &model);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    customerlist::selectRow(view, Count - 1);
    QCoreApplication::processEvents();
    QCOMPARE(model.rowCount(), Count);
    QVERIFY2(model.asked < 500, qPrintable(QString::number(model.asked)));
    QCOMPARE(model.rowText(Count - 1), QString("K100000   Jürgen       Weiß                "));
    QCOMPARE(model.findRow("k100000"), Count - 1);
    QCOMPARE(model.findRow("k9999 "), 9998);
    QCOMPARE(model.findRow("GROSS"), 77776);
    QCOMPARE(model.findRow("jürgen       weiss"), 1);
    QCOMPARE(model.findRow("Strauß"), -1);

    Form_KV* kv = openKv(env());
    child<QLineEdit>(kv, "Text_Suche")->setText("K100000");
    click(kv, "Cmd_Suche");
    QCOMPARE(selectedRow(kv), Count - 1);
    QCOMPARE(box(kv, 0)->text(), QString::number(Count));
}

void TestListModel::changesFollowInBothListsNotInThePicker()
{
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env());
    Form_Abrechnung* ab = openAccounting(env());
    QAbstractItemModelTester kvTester(list(kv)->model(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester abTester(list(ab)->model(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
    Windows::instance().show(kv, true);
    click(kv, "cmd_GeworbenVon");
    Form_KundeAuswahl* picker = Windows::instance().loaded<Form_KundeAuswahl>();
    QVERIFY(picker);
    const auto bothLists = [&](const QStringList& rows) {
        for (QWidget* form : {static_cast<QWidget*>(kv), static_cast<QWidget*>(ab)}) {
            QCOMPARE(rowsOf(list(form)->model()), rows);
            QCOMPARE(selectedRow(form), 0);
        }
        QCOMPARE(box(kv, 0)->text(), QString("1"));
        QCOMPARE(tree(ab)->topLevelItem(0)->text(0), QString("Anna Adler"));
        QCOMPARE(rowsOf(list(picker)->model()), fixtureRows);
    };

    // A save: the changed row shows its new text.
    clickRow(kv, 1);
    box(kv, 4)->setText("Strauss");
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QStringList rows = fixtureRows;
    rows[1] = "K2        Jürgen       Strauss             ";
    bothLists(rows);

    // A create: a row at the end, without a number.
    click(kv, "Cmd_Neu");
    box(kv, 3)->setText("Neu");
    box(kv, 4)->setText("Kunde");
    click(kv, "Cmd_Add");
    rows << "          Neu          Kunde               ";
    bothLists(rows);

    // A delete, in the middle.
    clickRow(kv, 2);
    rec().expect(LoeschenFrage, Answer::Yes);
    click(kv, "Cmd_Loschen");
    rows.removeAt(2);
    bothLists(rows);
    QCOMPARE(kv->listModel()->findRow("weiss"), -1);
    QCOMPARE(kv->listModel()->findRow("neu  "), 7);

    // The picker searches and hands over what it shows, by ID: Strauß is
    // Strauss now, and the deleted Maximilian-Georg is gone.
    QCOMPARE(picker->listModel()->findRow("strauß"), 1);
    QCOMPARE(picker->listModel()->findRow("weiss"), 2);
    QCOMPARE(picker->listModel()->findRow("neu"), -1);
    click(kv, "Cmd_Neu");
    clickRow(list(picker), 1);
    click(picker, "Cmd_Ok");
    QCOMPARE(box(kv, 9)->text(), QString("Jürgen Strauss"));
    QCOMPARE(kv->geworbenId(), QString("2"));
}

void TestListModel::refillWithoutAChangeSelectsTheFirstRow()
{
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env());
    Form_Abrechnung* ab = openAccounting(env());
    Windows::instance().show(kv, true);
    clickRow(kv, 7);
    clickRow(ab, 7);
    // "Nein" to the delete still refills both lists.
    rec().expect(LoeschenFrage, Answer::No);
    click(kv, "Cmd_Loschen");
    for (QWidget* form : {static_cast<QWidget*>(kv), static_cast<QWidget*>(ab)}) {
        QCOMPARE(rowsOf(list(form)->model()), fixtureRows);
        QCOMPARE(selectedRow(form), 0);
    }
    QCOMPARE(box(kv, 0)->text(), QString("1"));
    QCOMPARE(tree(ab)->topLevelItem(0)->text(0), QString("Anna Adler"));
}

// The store opens into the repository installed, and the windows show its
// records; the one made on first use stays closed.
void TestListModel::windowsShowTheInstalledRepository()
{
    store::CustomerRepository own;
    store::CustomerRepository* before = store::installRepository(&own);
    QVERIFY(env().createStore(fixture()));
    QCOMPARE(own.count(), int(fixture().size()));
    Form_KV* kv = openKv(env());
    Form_Abrechnung* ab = openAccounting(env());
    for (QWidget* form : {static_cast<QWidget*>(kv), static_cast<QWidget*>(ab)})
        QCOMPARE(rowsOf(list(form)->model()), fixtureRows);
    // The windows hold the repository: they go before it does.
    Windows::instance().closeAll();
    store::installRepository(before);
    QCOMPARE(store::repository().count(), 0);
}

QTEST_MAIN(TestListModel)
#include "tst_listmodel.moc"
