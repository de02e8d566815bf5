#include "support/fixture.h"
#include "support/widgets.h"

#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/customerlistmodel.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using messages::Answer;
using namespace widgets;
using messages::Icon;

namespace {

const QString LoeschenFrage = QStringLiteral("Soll nun wirklich Kunde gelöscht werden ?");
const QString SelberWerben = QStringLiteral("Kunde kann sich nicht selber werben !");
const QString NichtZuordnen =
    QStringLiteral("Kunde kann nicht neu zugeordnet werden ! Er hat bereits Kunden geworben ...");

// Nobody has recruits, so "Liste" opens the picker for everybody; Bernd is
// deactivated, Carla was recruited by Anna.
QList<Kundensatz> fixture()
{
    return {customer(1, "Anna", "Adler"), customer(2, "Bernd", "Berg", 0, 0, false),
            customer(3, "Carla", "Christ", 1), customer(4, "Dora", "Dach")};
}

// A chain: Anna recruited Bernd, Bernd Carla, Carla Emil; Dora is alone.
// Giving Bernd or Carla a recruiter from below them would close a circle.
QList<Kundensatz> chain()
{
    return {customer(1, "Anna", "Adler"), customer(2, "Bernd", "Berg", 1),
            customer(3, "Carla", "Christ", 2), customer(4, "Dora", "Dach"),
            customer(5, "Emil", "Eck", 3)};
}

QLineEdit* recruiterBox(Form_KV* kv)
{
    return box(kv, 9);
}

// The customer window with this row selected.
Form_KV* openKv(TestEnv& env, int row)
{
    Form_KV* kv = openKv(env);
    clickRow(kv, row);
    return kv;
}

Form_KundeAuswahl* openPicker(Form_KV* kv)
{
    click(kv, "cmd_GeworbenVon");
    return Windows::instance().loaded<Form_KundeAuswahl>();
}

void deleteRow(MessageRecorder& rec, Form_KV* kv, int row)
{
    clickRow(kv, row);
    rec.expect(LoeschenFrage, Answer::Yes);
    click(kv, "Cmd_Loschen");
}

void addCustomer(Form_KV* kv, const char* vorname, const char* nachname)
{
    click(kv, "Cmd_Neu");
    QTest::keyClicks(box(kv, 3), vorname);
    QTest::keyClicks(box(kv, 4), nachname);
    click(kv, "Cmd_Add");
}

} // namespace

class TestPicker : public Fixture
{
    Q_OBJECT
private slots:
    void initTestCase();

    void toolWindowWithEveryCustomer();
    void search_data();
    void search();
    void okHandsOverTheSelectedCustomer_data();
    void okHandsOverTheSelectedCustomer();
    void cancelAndCloseBoxHandOverNothing_data();
    void cancelAndCloseBoxHandOverNothing();
    void newEntryModeTakesAnyCustomer();
    void staleListHandsOverByTheRowsId_data();
    void staleListHandsOverByTheRowsId();
    void okLoadsClosedCustomerWindowAgain();
    void okForACustomerWithRecruits_data();
    void okForACustomerWithRecruits();
    void saveRefusesAChangedRecruiter_data();
    void saveRefusesAChangedRecruiter();
    void emptyTable();
};

void TestPicker::initTestCase()
{
    fonts::installSubstitutions();
    QApplication::setFont(fonts::sansSerif(8.25));
}

void TestPicker::toolWindowWithEveryCustomer()
{
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env(), 3);
    Form_KundeAuswahl* picker = openPicker(kv);
    QVERIFY(picker && picker->isVisible());
    QCOMPARE(picker->windowTitle(), QString("Kunde auswählen"));
    QVERIFY(picker->isWindow());
    QCOMPARE(picker->windowType(), Qt::Tool);
    QVERIFY(
        !(picker->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(picker->minimumSize(), twips::size(5475, 6240));
    QCOMPARE(picker->maximumSize(), twips::size(5475, 6240));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QPoint offCentre = picker->frameGeometry().center() - screenCentre;
    QVERIFY(qAbs(offCentre.x()) <= 4 && qAbs(offCentre.y()) <= 4); // a frame's width
    QVERIFY(!env().mainWindow()->mdiArea()->isAncestorOf(picker));

    // The same rows as the customer window, the deactivated one without its
    // number; the first row is selected and the search box is empty.
    QCOMPARE(list(picker)->model()->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(list(picker)->model()->index(row, 0).data(),
                 list(kv)->model()->index(row, 0).data());
    QVERIFY(list(picker)->model()->index(1, 0).data().toString().startsWith(QString(10, ' ')));
    QCOMPARE(selectedRow(picker), 0);
    QCOMPARE(child<QLineEdit>(picker, "Text_Suche")->text(), QString());
    QVERIFY(QFontInfo(list(picker)->font()).fixedPitch());
    for (QPushButton* button : picker->findChildren<QPushButton*>())
        QVERIFY(!button->isDefault() && !button->autoDefault());

    // "Liste" again brings the open picker to the front without a refill.
    clickRow(picker, 2);
    QCOMPARE(openPicker(kv), picker);
    QCOMPARE(selectedRow(picker), 2);
}

void TestPicker::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<int>("row"); // 3 is the row selected before the search
    QTest::newRow("lower case") << "christ" << false << 2;
    QTest::newRow("mixed case, middle of a name") << "eRn" << false << 1;
    QTest::newRow("no match keeps the selection") << "zzz" << false << 3;
    QTest::newRow("empty text does nothing") << "" << false << 3;
    QTest::newRow("Enter does not search") << "christ" << true << 3;
}

void TestPicker::search()
{
    QFETCH(QString, text);
    QFETCH(bool, enter);
    QFETCH(int, row);
    QVERIFY(env().createStore(fixture()));
    Form_KundeAuswahl* picker = openPicker(openKv(env(), 3));
    clickRow(picker, 3);
    QLineEdit* suche = child<QLineEdit>(picker, "Text_Suche");
    QTest::keyClicks(suche, text);
    for (int repeat = 0; repeat < 2; ++repeat) { // the same row again on repeat
        if (enter)
            QTest::keyClick(suche, Qt::Key_Return);
        else
            click(picker, "Cmd_Suche");
        QCOMPARE(selectedRow(picker), row);
    }
    QVERIFY(picker->isVisible());
}

void TestPicker::okHandsOverTheSelectedCustomer_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("von");
    QTest::newRow("preselected first row") << -1 << "Anna Adler" << 1;
    QTest::newRow("deactivated customer") << 1 << "Bernd Berg" << 2;
    QTest::newRow("the shown customer himself") << 2 << "" << 0;
}

void TestPicker::okHandsOverTheSelectedCustomer()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(qint32, von);
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env(), 2); // Carla, recruited by Anna
    Form_KundeAuswahl* picker = openPicker(kv);
    if (row >= 0)
        clickRow(picker, row);
    if (name.isEmpty())
        rec().expect(SelberWerben);
    click(picker, "Cmd_Ok");
    deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_KundeAuswahl>());
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (name.isEmpty())
        QCOMPARE(rec().shown().first().icon, Icon::Warning);
    QCOMPARE(recruiterBox(kv)->text(), name);
    QCOMPARE(kv->geworbenId(), QString::number(von));
    QCOMPARE(readRows(env().dbPath()).at(2).Von, 1); // stored only on save

    rec().reset();
    rec().expect("Änderungen wurden gespeichert !");
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const Kundensatz carla = readRows(env().dbPath()).at(2);
    QCOMPARE(carla.Von, von);
    QCOMPARE(carla.Am, QDate(2024, 1, 1));
}

void TestPicker::cancelAndCloseBoxHandOverNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Abbrechen") << false;
    QTest::newRow("close box") << true;
}

void TestPicker::cancelAndCloseBoxHandOverNothing()
{
    QFETCH(bool, closeBox);
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env(), 2);
    Form_KundeAuswahl* picker = openPicker(kv);
    clickRow(picker, 3);
    if (closeBox)
        picker->close(); // what the window system's close box asks for
    else
        click(picker, "Command1");
    deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_KundeAuswahl>());
    QCOMPARE(recruiterBox(kv)->text(), QString("Anna Adler"));
    QCOMPARE(kv->geworbenId(), QString("1"));
    // The next opening loads the list afresh.
    QVERIFY(openPicker(kv) != nullptr);
    QCOMPARE(selectedRow(Windows::instance().loaded<Form_KundeAuswahl>()), 0);
}

void TestPicker::newEntryModeTakesAnyCustomer()
{
    QVERIFY(env().createStore(fixture()));
    Form_KV* kv = openKv(env(), 0); // Anna has recruited Carla
    click(kv, "Cmd_Neu");
    QTest::keyClicks(box(kv, 3), "Emil");
    QTest::keyClicks(box(kv, 4), "Eck");
    Form_KundeAuswahl* picker = openPicker(kv);
    QVERIFY(picker && picker->isVisible());
    clickRow(picker, 0); // Anna herself, still selected in the disabled list
    click(picker, "Cmd_Ok");
    QCOMPARE(recruiterBox(kv)->text(), QString("Anna Adler"));
    QCOMPARE(box(kv, 3)->text(), QString("Emil"));
    click(kv, "Cmd_Add");
    const Kundensatz emil = readRows(env().dbPath()).last();
    QCOMPARE(emil.ID, 5);
    QCOMPARE(emil.Von, 1);
    QCOMPARE(emil.Am, QDate::currentDate());
}

void TestPicker::staleListHandsOverByTheRowsId_data()
{
    QTest::addColumn<int>("deletedRow");
    QTest::addColumn<QString>("name"); // handed over for the picker's row 2
    QTest::newRow("rows shifted by a deletion") << 1 << "Carla Christ";
    QTest::newRow("the row's customer was deleted") << 2 << "";
}

void TestPicker::staleListHandsOverByTheRowsId()
{
    QFETCH(int, deletedRow);
    QFETCH(QString, name);
    QList<Kundensatz> rows = fixture();
    rows[2].Von = 0; // nobody has recruits, so anybody can be deleted
    QVERIFY(env().createStore(rows));
    Form_KV* kv = openKv(env(), 0);
    Form_KundeAuswahl* picker = openPicker(kv);
    addCustomer(kv, "Emil", "Eck");
    deleteRow(rec(), kv, deletedRow);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    // The picker still shows the list it loaded.
    QCOMPARE(list(picker)->model()->rowCount(), 4);
    QCOMPARE(list(kv)->model()->rowCount(), 4);
    clickRow(picker, 2);
    click(picker, "Cmd_Ok");
    deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_KundeAuswahl>());
    QCOMPARE(recruiterBox(kv)->text(), name);
    QCOMPARE(kv->geworbenId(), name.isEmpty() ? QString("0") : QString("3"));
}

void TestPicker::okLoadsClosedCustomerWindowAgain()
{
    QList<Kundensatz> rows = fixture();
    rows[2].Von = 0; // Anna, shown when the window loads again, has no recruits
    QVERIFY(env().createStore(rows));
    Form_KV* kv = openKv(env(), 3);
    Form_KundeAuswahl* picker = openPicker(kv);
    kv->close();
    deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_KV>());
    clickRow(picker, 1);
    click(picker, "Cmd_Ok");
    Form_KV* again = Windows::instance().loaded<Form_KV>();
    QVERIFY(again && again->isVisible());
    // Loaded as on its first opening: first customer, browse mode; the
    // choice then applies to him.
    QCOMPARE(selectedRow(again), 0);
    QCOMPARE(child<QPushButton>(again, "Cmd_Neu")->text(), QString("Neu"));
    QCOMPARE(box(again, 3)->text(), QString("Anna"));
    QCOMPARE(recruiterBox(again)->text(), QString("Bernd Berg"));
    QCOMPARE(again->geworbenId(), QString("2"));
}

// How the customer window gets from a picker opened for a customer without
// recruits to a customer with recruits before "OK".
enum class Detour
{
    OtherSelected,  // another customer selected in the window
    NeuThenAbbruch, // "Liste" in new-entry mode, then back
    WindowReloaded  // the window closed and loaded again by "OK"
};
Q_DECLARE_METATYPE(Detour)

void TestPicker::okForACustomerWithRecruits_data()
{
    QTest::addColumn<Detour>("detour");
    QTest::addColumn<int>("shown");      // the customer "OK" arrives for
    QTest::addColumn<QString>("stored"); // his stored recruiter
    QTest::addColumn<QString>("name");
    QTest::newRow("other customer selected") << Detour::OtherSelected << 1 << "1"
                                             << "Anna Adler";
    QTest::newRow("Neu, Liste, Abbruch") << Detour::NeuThenAbbruch << 2 << "2"
                                         << "Bernd Berg";
    QTest::newRow("window loaded again") << Detour::WindowReloaded << 0 << "0"
                                         << "";
}

void TestPicker::okForACustomerWithRecruits()
{
    QFETCH(Detour, detour);
    QFETCH(int, shown);
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QVERIFY(env().createStore(chain()));
    const QStringList before = customerLines(readRows(env().dbPath()));
    Form_KV* kv = openKv(env(), detour == Detour::NeuThenAbbruch ? shown : 4); // Emil
    if (detour == Detour::NeuThenAbbruch)
        click(kv, "Cmd_Neu");
    Form_KundeAuswahl* picker = openPicker(kv);
    QVERIFY(picker && picker->isVisible());
    if (detour == Detour::OtherSelected)
        clickRow(kv, shown);
    if (detour == Detour::NeuThenAbbruch)
        click(kv, "Cmd_Neu");
    if (detour == Detour::WindowReloaded) {
        kv->close();
        deleteClosed();
    }
    clickRow(picker, 4); // Emil, at the bottom of every downline
    rec().expect(NichtZuordnen);
    click(picker, "Cmd_Ok");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, Icon::Information);
    kv = Windows::instance().loaded<Form_KV>();
    QCOMPARE(selectedRow(kv), shown);
    // Back to the stored recruiter, not to none.
    QCOMPARE(kv->geworbenId(), stored);
    QCOMPARE(recruiterBox(kv)->text(), name);
    QCOMPARE(customerLines(readRows(env().dbPath())), before);
}

void TestPicker::saveRefusesAChangedRecruiter_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    QTest::newRow("customer with recruits") << 1 << 4 << NichtZuordnen << "1"
                                            << "Anna Adler";
    QTest::newRow("customer himself") << 4 << 4 << SelberWerben << "3"
                                      << "Carla Christ";
}

void TestPicker::saveRefusesAChangedRecruiter()
{
    // Chosen in new-entry mode, where the choice stands unchecked, and saved
    // after "Abbruch" onto the customer still selected.
    QFETCH(int, shown);
    QFETCH(int, picked);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QVERIFY(env().createStore(chain()));
    const QStringList before = customerLines(readRows(env().dbPath()));
    Form_KV* kv = openKv(env(), shown);
    click(kv, "Cmd_Neu");
    Form_KundeAuswahl* picker = openPicker(kv);
    clickRow(picker, picked);
    click(picker, "Cmd_Ok");
    QCOMPARE(kv->geworbenId(), "5");
    click(kv, "Cmd_Neu");
    QTest::keyClicks(box(kv, 3), "Xaver");
    QTest::keyClicks(box(kv, 4), "Xylo");
    rec().expect(message); // and no "Änderungen wurden gespeichert !"
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(customerLines(readRows(env().dbPath())), before);
    QCOMPARE(kv->geworbenId(), stored);
    QCOMPARE(recruiterBox(kv)->text(), name);
    QCOMPARE(box(kv, 3)->text(), QString("Xaver"));
}

void TestPicker::emptyTable()
{
    QVERIFY(env().createStore());
    Form_KV* kv = openKv(env());
    click(kv, "Cmd_Neu");
    Form_KundeAuswahl* picker = openPicker(kv);
    QVERIFY(picker && picker->isVisible());
    QCOMPARE(list(picker)->model()->rowCount(), 0);
    QCOMPARE(selectedRow(picker), -1);
    QTest::keyClicks(child<QLineEdit>(picker, "Text_Suche"), "a");
    click(picker, "Cmd_Suche");
    QCOMPARE(selectedRow(picker), -1);
    click(picker, "Cmd_Ok");
    deleteClosed();
    QVERIFY(!Windows::instance().loaded<Form_KundeAuswahl>());
    QCOMPARE(recruiterBox(kv)->text(), QString());
    QCOMPARE(kv->geworbenId(), QString("0"));
}

QTEST_MAIN(TestPicker)
#include "tst_picker.moc"
