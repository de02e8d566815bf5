#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/widgets.h"

#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/customerlistmodel.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <functional>

using messages::Answer;
using namespace widgets;
using messages::Buttons;
using messages::Icon;

// What a row of a table does in the customer window, or where it clicks.
using KvStep = std::function<void(Form_KV*)>;
using ClickAt = std::function<QPoint(QListView*)>;
Q_DECLARE_METATYPE(KvStep)
Q_DECLARE_METATYPE(ClickAt)
Q_DECLARE_METATYPE(messages::Answer)

namespace {

const QString ZuerstDaten = QStringLiteral("Zuerst Daten eingeben !");
const QString Gespeichert = QStringLiteral("Änderungen wurden gespeichert !");
const QString LoeschenFrage = QStringLiteral("Soll nun wirklich Kunde gelöscht werden ?");
const QString NichtLoeschen =
    QStringLiteral("Kunde kann nicht geöscht werden ! Er hat bereits Kunden geworben ...");
const QString NichtZuordnen =
    QStringLiteral("Kunde kann nicht neu zugeordnet werden ! Er hat bereits Kunden geworben ...");
const QString UngueltigerPreis = QStringLiteral("Ungültiger Preis !");
const QString PreisGrenze = QStringLiteral("Ungültiger Preis ! Der Preis muss zwischen "
                                           "-1.000.000.000.000 € und 1.000.000.000.000 € liegen.");
const QString Schreibfehler = QStringLiteral("Fehler beim Datenbank schreiben ! Fehlernummer: ");

// Anna has recruited nobody, though Bernd's recruiter has the ID 12, which
// starts with her 1. Bernd is deactivated and has recruited Carla; Lena's
// only recruit is the deactivated Bernd.
QList<Kundensatz> recruitFixture()
{
    Kundensatz anna = customer(1, "Anna", "Adler", 0, 12.5);
    anna.Bemerkung = QString(); // stored as null
    return {anna, customer(2, "Bernd", "Berg", 12, 40.0, false), customer(3, "Carla", "Christ", 2),
            customer(12, "Lena", "Lang")};
}

// Types the text key by key; letters beyond ASCII arrive as their text.
void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
            QApplication::sendEvent(widget, &release);
        }
    }
}

// Replaces a box's text as the user does: select all, type.
void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

void fillNewCustomer(Form_KV* kv, const QString& vorname, const QString& nachname)
{
    click(kv, "Cmd_Neu");
    typeText(box(kv, 3), vorname);
    typeText(box(kv, 4), nachname);
}

QList<qint32> idsOf(const QList<Kundensatz>& rows)
{
    QList<qint32> ids;
    for (const Kundensatz& k : rows)
        ids << k.ID;
    return ids;
}

bool isBrowseMode(Form_KV* kv)
{
    return child<QPushButton>(kv, "Cmd_Neu")->text() == "Neu" &&
           child<QPushButton>(kv, "Cmd_Andern")->isEnabled() &&
           child<QPushButton>(kv, "Cmd_Loschen")->isEnabled() &&
           !child<QPushButton>(kv, "Cmd_Add")->isEnabled() && list(kv)->isEnabled();
}

bool isNewEntryMode(Form_KV* kv)
{
    return child<QPushButton>(kv, "Cmd_Neu")->text() == "Abbruch" &&
           !child<QPushButton>(kv, "Cmd_Andern")->isEnabled() &&
           !child<QPushButton>(kv, "Cmd_Loschen")->isEnabled() &&
           child<QPushButton>(kv, "Cmd_Add")->isEnabled() && !list(kv)->isEnabled();
}

// A trigger that makes the file refuse one kind of write.
bool refuseWrites(const QString& path, const QString& operation)
{
    return runSql(path, {QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON Kunden BEGIN "
                                        "SELECT RAISE(ABORT, 'refused'); END")
                             .arg(operation)});
}

// The parts of a text that do not fit into the control, empty when all fits.
QStringList cutOffTexts(QWidget* form)
{
    QStringList cut;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        const QFontMetrics fm(label->font());
        if (fm.horizontalAdvance(label->text()) > label->contentsRect().width() ||
            fm.height() > label->height())
            cut << label->objectName();
    }
    for (QCheckBox* check : form->findChildren<QCheckBox*>()) {
        if (check->sizeHint().width() > check->width())
            cut << check->objectName();
    }
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        // A caption may break at blanks; every word and the lines must fit.
        const QFontMetrics fm(button->font());
        const QRect inner = button->rect().adjusted(4, 4, -4, -4);
        const QRect needed =
            fm.boundingRect(inner, Qt::AlignCenter | Qt::TextWordWrap, button->text());
        if (needed.width() > inner.width() || needed.height() > inner.height())
            cut << button->objectName();
    }
    return cut;
}

} // namespace

class TestCustomers : public Fixture
{
    Q_OBJECT
private slots:
    void initTestCase();

    void rowFormat_data();
    void rowFormat();
    void openingShowsFirstCustomer();
    void emptyTableLeavesListEmpty();
    void tabOrderAndInputLimits();
    void screenshotsShowEveryText();
    void listModelIsSound();
    void search_data();
    void search();
    void searchInNewEntryModeDoesNothing();
    void priceKeyFilter_data();
    void priceKeyFilter();

    void newCustomerId_data();
    void newCustomerId();
    void deletedLastIdIsUsedAgain();
    void saveChanges();
    void nameChecks_data();
    void nameChecks();
    void neuThenAbbruchThenSave();
    void deleteCustomer_data();
    void deleteCustomer();
    void invalidPastedPrice_data();
    void invalidPastedPrice();
    void pricesWithinBounds_data();
    void pricesWithinBounds();
    void lastIdOfTheRange_data();
    void lastIdOfTheRange();
    void newIdNamedAsRecruiterAlready_data();
    void newIdNamedAsRecruiterAlready();
    void refusedWrite_data();
    void refusedWrite();

    void recruiterButtons_data();
    void recruiterButtons();
    void clearedRecruiterIsStoredOnSave();
    void operationsFindTheSelectedRecordAnew();
    void selectionIsNeverCleared_data();
    void selectionIsNeverCleared();
    void changesRefillTheAccountingList_data();
    void changesRefillTheAccountingList();
};

void TestCustomers::initTestCase()
{
    fonts::installSubstitutions();
    QApplication::setFont(fonts::sansSerif(8.25));
}

void TestCustomers::rowFormat_data()
{
    QTest::addColumn<Kundensatz>("record");
    QTest::addColumn<QString>("row");
    const QString b10(10, ' ');
    QTest::newRow("active") << customer(7, "Anna", "Adler")
                            << "K7        Anna         Adler               ";
    QTest::newRow("inactive: ten blanks for the number")
        << customer(7, "Anna", "Adler", 0, 0, false) << b10 + "Anna         Adler               ";
    QTest::newRow("first name of 13 letters")
        << customer(7, "Maximiliansen", "Weiß") << "K7        Maximiliansen Weiß                ";
    QTest::newRow("first name of 15 letters") << customer(7, "Maximilianjörgy", "Weiß")
                                              << "K7        Maximilianjörgy Weiß                ";
    Kundensatz longNumber = customer(7, "Ö", "Ü");
    longNumber.KundenNummer = "K-12345678";
    QTest::newRow("customer number of 10")
        << longNumber << "K-12345678 Ö            Ü                   ";
}

void TestCustomers::rowFormat()
{
    QFETCH(Kundensatz, record);
    QFETCH(QString, row);
    QVERIFY(env().createStore({record}));
    Form_KV* kv = openKv(env());
    QCOMPARE(list(kv)->model()->index(0, 0).data().toString(), row);
    QCOMPARE(list(kv)->font().family(), QString("Courier"));
    QVERIFY(QFontInfo(list(kv)->font()).fixedPitch());
}

void TestCustomers::openingShowsFirstCustomer()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    QVERIFY(kv && kv->isVisible());
    QCOMPARE(env().mainWindow()->mdiArea()->activeSubWindow(), kv);
    QCOMPARE(kv->windowTitle(), QString("Kundenverwaltung"));
    QVERIFY(isBrowseMode(kv));
    QCOMPARE(list(kv)->model()->rowCount(), 4);
    QCOMPARE(selectedRow(kv), 0);

    const QStringList anna{"1", "Herr", "Anna", "Adler", "K1", "12,5", "", "01.01.2024", ""};
    const int indexes[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i)
        QCOMPARE(box(kv, indexes[i])->text(), anna[i]);
    QVERIFY(!child<QCheckBox>(kv, "Check_Aktiv")->isChecked());
    QCOMPARE(kv->geworbenId(), QString("0"));

    // A recruit of a deactivated customer shows that customer's name.
    clickRow(kv, 2);
    QCOMPARE(box(kv, 3)->text(), QString("Carla"));
    QCOMPARE(box(kv, 9)->text(), QString("Bernd Berg"));
    QCOMPARE(kv->geworbenId(), QString("2"));
    clickRow(kv, 1);
    QVERIFY(child<QCheckBox>(kv, "Check_Aktiv")->isChecked());
    QCOMPARE(box(kv, 9)->text(), QString("Lena Lang"));
    QCOMPARE(box(kv, 6)->text(), QString("40"));

    // The menu again brings the same window to the front.
    env().mainWindow()->findChild<QAction*>("menu_kv")->trigger();
    QCOMPARE(env().mainWindow()->findChildren<Form_KV*>().size(), 1);
    QCOMPARE(Windows::instance().loaded<Form_KV>(), kv);
    QCOMPARE(selectedRow(kv), 1);
}

void TestCustomers::emptyTableLeavesListEmpty()
{
    QVERIFY(env().createStore());
    Form_KV* kv = openKv(env());
    QCOMPARE(list(kv)->model()->rowCount(), 0);
    QCOMPARE(selectedRow(kv), -1);
    QCOMPARE(box(kv, 3)->text(), QString());
    // Saving, deleting, "Liste" and "Clear" have nothing to work on.
    for (const char* button : {"Cmd_Andern", "Cmd_Loschen", "cmd_GeworbenVon", "Cmd_Clear"})
        click(kv, button);
    QVERIFY(!Windows::instance().loaded<Form_KundeAuswahl>());
}

void TestCustomers::tabOrderAndInputLimits()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    env().mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(env().mainWindow()));
    list(kv)->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 16; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    const QStringList expected{
        "List1",       "Check_Aktiv", "Text1_2",   "Text1_3",         "Text1_4",    "Text1_5",
        "Text1_6",     "Text1_7",     "Cmd_Clear", "cmd_GeworbenVon", "Cmd_Neu",    "Cmd_Andern",
        "Cmd_Loschen", "Text_Suche",  "Cmd_Suche", "List1",           "Check_Aktiv"};
    // Cmd_Add is disabled in browse mode and so is skipped.
    QCOMPARE(order, expected);

    const std::pair<int, int> limits[] = {{2, 10}, {3, 20}, {4, 20}, {5, 20}, {6, 20}, {7, 40}};
    for (const auto& [index, limit] : limits) {
        retype(box(kv, index), QString(50, '7'));
        QCOMPARE(box(kv, index)->text().size(), limit);
    }
    for (int index : {0, 8, 9})
        QVERIFY(box(kv, index)->isReadOnly());
    QVERIFY(child<QLabel>(kv, "Label9")->font().bold());
    QVERIFY(child<QPushButton>(kv, "Cmd_Add")->font().bold());
    QVERIFY(!child<QPushButton>(kv, "Cmd_Suche")->font().bold());
    // Every box and the list are named by a label or an accessible name.
    for (QLineEdit* edit : kv->findChildren<QLineEdit*>())
        QVERIFY2(!edit->accessibleName().isEmpty(), qPrintable(edit->objectName()));
}

void TestCustomers::screenshotsShowEveryText()
{
    QVERIFY(env().createDemo());
    Form_KV* kv = openKv(env());
    clickRow(kv, 4); // a customer with a recruiter and a remark
    QVERIFY(kv->client()->grab().save(env().path("Form_KV.png")));
    rec().expect(NichtZuordnen);
    click(kv, "cmd_GeworbenVon"); // Özlem Yılmaz has recruits
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    click(kv, "Cmd_Neu");
    click(kv, "cmd_GeworbenVon");
    Form_KundeAuswahl* picker = Windows::instance().loaded<Form_KundeAuswahl>();
    QVERIFY(picker && picker->isVisible());
    QVERIFY(picker->grab().save(env().path("Form_KundeAuswahl.png")));
    QCOMPARE(kv->client()->size(), twips::size(11880, 7950));
    QCOMPARE(picker->size(), twips::size(5475, 6240));
    QCOMPARE(cutOffTexts(kv).join(","), QString());
    QCOMPARE(cutOffTexts(picker).join(","), QString());
    QCOMPARE(child(kv, "Text1_6")->geometry(), twips::rect(5160, 3960, 2595, 270));
    QCOMPARE(child(picker, "Cmd_Ok")->geometry(), twips::rect(4320, 5760, 975, 375));
}

void TestCustomers::listModelIsSound()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    QAbstractItemModelTester tester(kv->listModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    kv->ListeEinlesen();
    fillNewCustomer(kv, "Dora", "Dach");
    click(kv, "Cmd_Add");
    QCOMPARE(kv->listModel()->rowCount(), 5);
    QCOMPARE(kv->listModel()->idAt(4), 13);
}

void TestCustomers::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<int>("row"); // 4 is the row selected before the search
    QTest::newRow("lower case") << "anna" << false << 0;
    QTest::newRow("umlaut in lower case") << "müller" << false << 1;
    QTest::newRow("umlaut in upper case") << "MÜLLER" << false << 1;
    QTest::newRow("middle of a name") << "HRÖ" << false << 2;
    QTest::newRow("customer number") << "k3" << false << 2;
    QTest::newRow("filling blanks between columns") << "anna         zan" << false << 3;
    QTest::newRow("columns without their blanks") << "anna zander" << false << 4;
    QTest::newRow("number of a deactivated customer") << "k4" << false << 4;
    QTest::newRow("no match") << "xyz" << false << 4;
    QTest::newRow("empty text") << "" << false << 4;
    QTest::newRow("Enter does not search") << "anna" << true << 4;
}

void TestCustomers::search()
{
    QFETCH(QString, text);
    QFETCH(bool, enter);
    QFETCH(int, row);
    QVERIFY(env().createStore({customer(1, "Anna", "Adler"), customer(2, "Jürgen", "Müller"),
                               customer(3, "Sabine", "Schröder"),
                               customer(4, "Anna", "Zander", 0, 0, false),
                               customer(5, "Otto", "Ott")}));
    Form_KV* kv = openKv(env());
    clickRow(kv, 4);
    QLineEdit* suche = child<QLineEdit>(kv, "Text_Suche");
    typeText(suche, text);
    for (int repeat = 0; repeat < 2; ++repeat) { // the same row again on repeat
        if (enter)
            QTest::keyClick(suche, Qt::Key_Return);
        else
            click(kv, "Cmd_Suche");
        QCOMPARE(selectedRow(kv), row);
        QCOMPARE(box(kv, 0)->text(), QString::number(row + 1));
    }
}

void TestCustomers::searchInNewEntryModeDoesNothing()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    fillNewCustomer(kv, "Lena", "Neu");
    typeText(child<QLineEdit>(kv, "Text_Suche"), "lena");
    QVERIFY(child(kv, "Text_Suche")->isEnabled() && child(kv, "Cmd_Suche")->isEnabled());
    click(kv, "Cmd_Suche");
    QCOMPARE(selectedRow(kv), 0);
    QCOMPARE(box(kv, 3)->text(), QString("Lena"));
    QCOMPARE(box(kv, 4)->text(), QString("Neu"));
    QCOMPARE(box(kv, 0)->text(), QString("1"));
    click(kv, "Cmd_Add");
    QCOMPARE(readRows(env().dbPath()).last().Nachname, QString("Neu"));
}

void TestCustomers::priceKeyFilter_data()
{
    // Keys: a character types itself, ^x is Control+x, \b Backspace,
    // < the left arrow, ~ Delete.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("full stop becomes comma") << 6 << "" << false << "12.5"
                                             << "12,5";
    QTest::newRow("second comma ignored") << 6 << "" << false << "1,2,3"
                                          << "1,23";
    QTest::newRow("full stop after comma ignored") << 6 << "" << false << "1,2.3"
                                                   << "1,23";
    QTest::newRow("letters, blanks, signs ignored") << 6 << "" << false << "a1 b-2+e"
                                                    << "12";
    QTest::newRow("backspace works") << 6 << "" << false << "123\b4"
                                     << "124";
    QTest::newRow("comma in the selected text counts") << 6 << "1,5" << true << ",."
                                                       << "1,5";
    QTest::newRow("digit replaces the selection") << 6 << "1,5" << true << "7"
                                                  << "7";
    QTest::newRow("clipboard shortcuts do nothing") << 6 << "12" << true << "^c^x^v^z^a"
                                                    << "12";
    QTest::newRow("cursor keys and Delete still work") << 6 << "150" << false << "<<~2"
                                                       << "120";
    QTest::newRow("Enter and Escape ignored") << 6 << "1" << false << "\r\x1b"
                                              << "1";
    QTest::newRow("other boxes take every key") << 3 << "" << false << "Ab.c, 1-"
                                                << "Ab.c, 1-";
}

void TestCustomers::priceKeyFilter()
{
    QFETCH(int, index);
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    QApplication::clipboard()->setText("99");
    QLineEdit* edit = box(kv, index);
    edit->setText(before);
    if (selectAll)
        edit->selectAll();
    for (int i = 0; i < keys.size(); ++i) {
        const QChar c = keys[i];
        if (c == '^')
            QTest::keyClick(edit, Qt::Key(keys[++i].toUpper().unicode()), Qt::ControlModifier);
        else if (c == '\b')
            QTest::keyClick(edit, Qt::Key_Backspace);
        else if (c == '<')
            QTest::keyClick(edit, Qt::Key_Left);
        else if (c == '~')
            QTest::keyClick(edit, Qt::Key_Delete);
        else if (c == '\r')
            QTest::keyClick(edit, Qt::Key_Return);
        else if (c == QChar(0x1b))
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            typeText(edit, QString(c));
    }
    QCOMPARE(edit->text(), after);
}

void TestCustomers::newCustomerId_data()
{
    QTest::addColumn<QList<Kundensatz>>("rows");
    QTest::addColumn<QString>("recruiter"); // handed over while entering
    QTest::addColumn<qint32>("id");
    QTest::addColumn<qint32>("von");
    QTest::newRow("empty table: 1, and no recruiter") << QList<Kundensatz>{} << "7" << 1 << 0;
    QTest::newRow("IDs 1, 2, 5: 6")
        << QList<Kundensatz>{customer(1, "A", "X"), customer(2, "B", "Y"), customer(5, "C", "Z")}
        << "2" << 6 << 2;
}

void TestCustomers::newCustomerId()
{
    QFETCH(QList<Kundensatz>, rows);
    QFETCH(QString, recruiter);
    QFETCH(qint32, id);
    QFETCH(qint32, von);
    QVERIFY(env().createStore(rows));
    Form_KV* kv = openKv(env());
    fillNewCustomer(kv, "Dora", "Dach");
    QVERIFY(isNewEntryMode(kv));
    typeText(box(kv, 2), "Frau");
    kv->SetGeworbenID(recruiter); // new-entry mode: the choice stands unchecked
    QCOMPARE(kv->geworbenId(), recruiter);
    click(kv, "Cmd_Add");

    const Kundensatz stored = readRows(env().dbPath()).last();
    QCOMPARE(stored.ID, id);
    QCOMPARE(stored.Von, von);
    QCOMPARE(stored.Am, QDate::currentDate());
    QCOMPARE(stored.Preis, 0.0); // empty price
    QVERIFY(stored.Active);
    QCOMPARE(stored.Anrede, QString("Frau"));
    // The list ends with the new customer; the fields show the first one.
    QVERIFY(isBrowseMode(kv));
    QAbstractItemModel* model = list(kv)->model();
    QCOMPARE(model->rowCount(), rows.size() + 1);
    QVERIFY(model->index(model->rowCount() - 1, 0).data().toString().contains("Dora"));
    QCOMPARE(selectedRow(kv), 0);
    QCOMPARE(box(kv, 0)->text(), QString("1"));
    QCOMPARE(box(kv, 3)->text(), rows.isEmpty() ? QString("Dora") : QString("A"));
}

void TestCustomers::deletedLastIdIsUsedAgain()
{
    QVERIFY(
        env().createStore({customer(1, "A", "X"), customer(2, "B", "Y"), customer(5, "C", "Z")}));
    Form_KV* kv = openKv(env());
    fillNewCustomer(kv, "Dora", "Dach");
    click(kv, "Cmd_Add");
    QCOMPARE(readRows(env().dbPath()).last().ID, 6);
    clickRow(kv, 3);
    rec().expect(LoeschenFrage, Answer::Yes);
    click(kv, "Cmd_Loschen");
    QCOMPARE(idsOf(readRows(env().dbPath())), (QList<qint32>{1, 2, 5}));
    fillNewCustomer(kv, "Emil", "Eck");
    click(kv, "Cmd_Add");
    QCOMPARE(idsOf(readRows(env().dbPath())), (QList<qint32>{1, 2, 5, 6}));
    QCOMPARE(readRows(env().dbPath()).last().Vorname, QString("Emil"));
}

void TestCustomers::saveChanges()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, 2); // Carla, recruited by Bernd
    retype(box(kv, 3), "Carla Maria");
    retype(box(kv, 6), "");
    retype(box(kv, 7), "neu");
    QTest::mouseClick(child<QCheckBox>(kv, "Check_Aktiv"), Qt::LeftButton);
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, Icon::Information);
    QCOMPARE(rec().shown().first().caption, QString("Ravelon"));

    const Kundensatz carla = readRows(env().dbPath()).at(2);
    QCOMPARE(carla.Vorname, QString("Carla Maria"));
    QCOMPARE(carla.Preis, 0.0);
    QCOMPARE(carla.Bemerkung, QString("neu"));
    QVERIFY(!carla.Active);
    QCOMPARE(carla.Am, QDate(2024, 1, 1)); // untouched by a save
    QCOMPARE(carla.Von, 2);
    QCOMPARE(carla.ID, 3);
    // The refill shows the first customer; Carla is listed without her number.
    QCOMPARE(selectedRow(kv), 0);
    QCOMPARE(box(kv, 3)->text(), QString("Anna"));
    QVERIFY(list(kv)->model()->index(2, 0).data().toString().startsWith(QString(10, ' ') +
                                                                        "Carla Maria"));
    // Saving the shown first customer with an empty price shows the stored 0.
    retype(box(kv, 6), "");
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QCOMPARE(box(kv, 6)->text(), QString("0"));
}

void TestCustomers::nameChecks_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("nachname");
    QTest::addColumn<bool>("refused");
    QTest::newRow("create without first name") << true << ""
                                               << "Berg" << true;
    QTest::newRow("create without last name") << true << "Bernd"
                                              << "" << true;
    QTest::newRow("save without first name") << false << ""
                                             << "Adler" << true;
    QTest::newRow("save without last name") << false << "Anna"
                                            << "" << true;
    QTest::newRow("create with names of blanks") << true << " "
                                                 << "  " << false;
    QTest::newRow("save with names of blanks") << false << " "
                                               << "  " << false;
}

void TestCustomers::nameChecks()
{
    QFETCH(bool, create);
    QFETCH(QString, vorname);
    QFETCH(QString, nachname);
    QFETCH(bool, refused);
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    if (create) {
        fillNewCustomer(kv, vorname, nachname);
    } else {
        retype(box(kv, 3), vorname);
        retype(box(kv, 4), nachname);
    }
    if (refused)
        rec().expect(ZuerstDaten);
    else if (!create)
        rec().expect(Gespeichert);
    click(kv, create ? "Cmd_Add" : "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const QList<Kundensatz> stored = readRows(env().dbPath());
    if (refused) {
        QCOMPARE(rec().shown().first().icon, Icon::None);
        QCOMPARE(rec().shown().first().buttons, Buttons::Ok);
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.first().Vorname, QString("Anna"));
        QCOMPARE(stored.first().Nachname, QString("Adler"));
        // Nothing is refilled: the window keeps what was typed.
        QCOMPARE(box(kv, 3)->text(), vorname);
        QCOMPARE(box(kv, 4)->text(), nachname);
        QVERIFY(create ? isNewEntryMode(kv) : isBrowseMode(kv));
    } else {
        const Kundensatz& k = create ? stored.last() : stored.first();
        QCOMPARE(k.Vorname, vorname);
        QCOMPARE(k.Nachname, nachname);
    }
}

void TestCustomers::neuThenAbbruchThenSave()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    click(kv, "Cmd_Neu");
    QVERIFY(isNewEntryMode(kv));
    QVERIFY(!child<QCheckBox>(kv, "Check_Aktiv")->isChecked());
    for (int index = 2; index <= 9; ++index)
        QCOMPARE(box(kv, index)->text(), QString());
    QCOMPARE(box(kv, 0)->text(), QString("3")); // keeps the ID shown before
    QCOMPARE(kv->geworbenId(), QString("0"));
    click(kv, "Cmd_Neu");
    QVERIFY(isBrowseMode(kv));
    QCOMPARE(box(kv, 3)->text(), QString());
    rec().expect(ZuerstDaten);
    click(kv, "Cmd_Andern");
    QCOMPARE(readRows(env().dbPath()).at(2).Vorname, QString("Carla"));
}

void TestCustomers::deleteCustomer_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<qint32>>("remaining");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("no recruits (1 is not 12), Yes")
        << 0 << LoeschenFrage << true << QList<qint32>{2, 3, 12} << 0;
    QTest::newRow("No deletes nothing but refills")
        << 2 << LoeschenFrage << false << QList<qint32>{1, 2, 3, 12} << 0;
    QTest::newRow("recruiter is protected")
        << 1 << NichtLoeschen << false << QList<qint32>{1, 2, 3, 12} << 1;
    QTest::newRow("recruiter of a deactivated customer is protected")
        << 3 << NichtLoeschen << false << QList<qint32>{1, 2, 3, 12} << 3;
}

void TestCustomers::deleteCustomer()
{
    QFETCH(int, row);
    QFETCH(QString, message);
    QFETCH(bool, yes);
    QFETCH(QList<qint32>, remaining);
    QFETCH(int, selectedAfter);
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, row);
    rec().expect(message, yes ? Answer::Yes : Answer::No);
    click(kv, "Cmd_Loschen");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message shown = rec().shown().first();
    QCOMPARE(shown.icon, message == LoeschenFrage ? Icon::Question : Icon::Information);
    QCOMPARE(shown.buttons, message == LoeschenFrage ? Buttons::YesNo : Buttons::Ok);
    QCOMPARE(idsOf(readRows(env().dbPath())), remaining);
    QCOMPARE(list(kv)->model()->rowCount(), remaining.size());
    QCOMPARE(selectedRow(kv), selectedAfter);
    QCOMPARE(box(kv, 0)->text(), QString::number(remaining[selectedAfter]));
}

void TestCustomers::invalidPastedPrice_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("message");
    QTest::newRow("create, two commas") << true << "12,5,3" << UngueltigerPreis;
    QTest::newRow("create, letters") << true << "abc" << UngueltigerPreis;
    QTest::newRow("save, two commas") << false << "12,5,3" << UngueltigerPreis;
    QTest::newRow("save, letters") << false << "abc" << UngueltigerPreis;
    // Numbers whose refunds could not be shown as numbers.
    QTest::newRow("create, 1e308") << true << "1e308" << PreisGrenze;
    QTest::newRow("save, 1e308") << false << "1e308" << PreisGrenze;
    QTest::newRow("save, beyond the bound") << false << "1000000000000,01" << PreisGrenze;
    QTest::newRow("save, credit beyond the bound") << false << "-1e13" << PreisGrenze;
    QTest::newRow("save, infinite") << false << "1e309" << UngueltigerPreis;
}

void TestCustomers::invalidPastedPrice()
{
    QFETCH(bool, create);
    QFETCH(QString, price);
    QFETCH(QString, message);
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    if (create)
        fillNewCustomer(kv, "Dora", "Dach");
    else
        retype(box(kv, 3), "Carlotta");
    QApplication::clipboard()->setText(price);
    box(kv, 6)->clear();
    box(kv, 6)->paste(); // what the context menu's paste does
    QCOMPARE(box(kv, 6)->text(), price);
    rec().expect(message);
    click(kv, create ? "Cmd_Add" : "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, Icon::Warning);
    QCOMPARE(rec().shown().first().buttons, Buttons::Ok);
    QCOMPARE(readRows(env().dbPath()).size(), 4);
    QCOMPARE(readRows(env().dbPath()).at(2).Vorname, QString("Carla"));
    QCOMPARE(readRows(env().dbPath()).at(2).Preis, 0.0);
    // The window stays as it is.
    QVERIFY(create ? isNewEntryMode(kv) : isBrowseMode(kv));
    QCOMPARE(box(kv, 3)->text(), QString(create ? "Dora" : "Carlotta"));
    QCOMPARE(box(kv, 6)->text(), price);
    QCOMPARE(selectedRow(kv), 2);
}

void TestCustomers::pricesWithinBounds_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("stored");
    QTest::newRow("credit kept") << "-5" << -5.0;
    QTest::newRow("the bound") << "1000000000000" << 1e12;
    QTest::newRow("the bound as a credit") << "-1000000000000" << -1e12;
}

void TestCustomers::pricesWithinBounds()
{
    QFETCH(QString, price);
    QFETCH(double, stored);
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    QApplication::clipboard()->setText(price);
    box(kv, 6)->clear();
    box(kv, 6)->paste();
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(readRows(env().dbPath()).at(2).Preis, stored);
}

void TestCustomers::lastIdOfTheRange_data()
{
    QTest::addColumn<qint32>("lastId");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the largest ID is still free") << 2147483646 << false;
    QTest::newRow("the largest ID is taken") << 2147483647 << true;
}

void TestCustomers::lastIdOfTheRange()
{
    QFETCH(qint32, lastId);
    QFETCH(bool, refused);
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(lastId, "B", "Y")}));
    const QStringList before = customerLines(readRows(env().dbPath()));
    Form_KV* kv = openKv(env());
    fillNewCustomer(kv, "Dora", "Dach");
    if (refused)
        rec().expect("Es kann kein weiterer Kunde angelegt werden: Die höchste Interne ID "
                     "(2147483647) ist bereits vergeben.");
    click(kv, "Cmd_Add");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (refused) {
        QCOMPARE(rec().shown().first().icon, Icon::Warning);
        // As with a missing name: still entering, nothing written.
        QVERIFY(isNewEntryMode(kv));
        QCOMPARE(box(kv, 3)->text(), QString("Dora"));
        QCOMPARE(customerLines(readRows(env().dbPath())), before);
    } else {
        QVERIFY(isBrowseMode(kv));
        QCOMPARE(idsOf(readRows(env().dbPath())), (QList<qint32>{1, lastId, 2147483647}));
    }
}

void TestCustomers::newIdNamedAsRecruiterAlready_data()
{
    QTest::addColumn<QString>("recruiter");
    QTest::addColumn<bool>("refused");
    QTest::newRow("recruiter below the new ID") << "3" << true;
    QTest::newRow("recruiter elsewhere") << "1" << false;
}

void TestCustomers::newIdNamedAsRecruiterAlready()
{
    // Bernd names ID 4 as recruiter of Carla's, a customer deleted from
    // another program or an old file: the next new customer gets ID 4.
    QFETCH(QString, recruiter);
    QFETCH(bool, refused);
    QVERIFY(env().createStore({customer(1, "Anna", "Adler"), customer(2, "Bernd", "Berg", 4),
                               customer(3, "Carla", "Christ", 2)}));
    const QStringList before = customerLines(readRows(env().dbPath()));
    Form_KV* kv = openKv(env());
    fillNewCustomer(kv, "Dora", "Dach");
    kv->SetGeworbenID(recruiter);
    if (refused)
        rec().expect(NichtZuordnen); // Dora -> Carla -> Bernd -> Dora
    click(kv, "Cmd_Add");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(isNewEntryMode(kv), refused);
    if (refused)
        QCOMPARE(customerLines(readRows(env().dbPath())), before);
    else
        QCOMPARE(readRows(env().dbPath()).last().Von, 1);
}

void TestCustomers::refusedWrite_data()
{
    QTest::addColumn<QString>("operation"); // the kind of write the file refuses
    QTest::addColumn<KvStep>("edit");       // what the user does before the button
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("asks"); // the delete question comes first, answered Yes
    QTest::addColumn<bool>("newEntry");
    QTest::addColumn<QString>("vorname"); // shown afterwards
    QTest::newRow("create") << "INSERT"
                            << KvStep([](Form_KV* kv) { fillNewCustomer(kv, "Dora", "Dach"); })
                            << "Cmd_Add" << false << true << "Dora";
    QTest::newRow("save") << "UPDATE" << KvStep([](Form_KV* kv) { retype(box(kv, 3), "Carlotta"); })
                          << "Cmd_Andern" << false << false << "Carlotta";
    QTest::newRow("delete") << "DELETE" << KvStep([](Form_KV*) {}) << "Cmd_Loschen" << true << false
                            << "Carla";
}

void TestCustomers::refusedWrite()
{
    QFETCH(QString, operation);
    QFETCH(KvStep, edit);
    QFETCH(QString, button);
    QFETCH(bool, asks);
    QFETCH(bool, newEntry);
    QFETCH(QString, vorname);
    QVERIFY(env().createStore(recruitFixture()));
    QVERIFY(refuseWrites(env().dbPath(), operation));
    const QList<Kundensatz> before = readRows(env().dbPath());
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    edit(kv);
    if (asks)
        rec().expect(LoeschenFrage, Answer::Yes);
    rec().expectStartingWith(Schreibfehler); // and no "saved" message
    click(kv, button.toLatin1().constData());
    QVERIFY(newEntry ? isNewEntryMode(kv) : isBrowseMode(kv));
    QCOMPARE(box(kv, 3)->text(), vorname);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().last().icon, Icon::Warning);
    QCOMPARE(selectedRow(kv), 2);
    QCOMPARE(list(kv)->model()->rowCount(), 4);
    QCOMPARE(idsOf(readRows(env().dbPath())), idsOf(before));
    QCOMPARE(readRows(env().dbPath()).at(2).Vorname, QString("Carla"));
    QCOMPARE(store::repository().count(), 4);
    QCOMPARE(store::repository().records().at(2).Vorname, QString("Carla"));
}

void TestCustomers::recruiterButtons_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("newEntry");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Liste refused for a recruiter") << 1 << false << "cmd_GeworbenVon" << true;
    QTest::newRow("Liste refused for a recruiter without recruiter")
        << 3 << false << "cmd_GeworbenVon" << true;
    QTest::newRow("Clear refused for a recruiter") << 1 << false << "Cmd_Clear" << true;
    QTest::newRow("Liste for 1 while another has 12") << 0 << false << "cmd_GeworbenVon" << false;
    QTest::newRow("Clear for a customer without recruits") << 2 << false << "Cmd_Clear" << false;
    QTest::newRow("Liste in new-entry mode is unchecked")
        << 1 << true << "cmd_GeworbenVon" << false;
    QTest::newRow("Clear in new-entry mode tests the selected row")
        << 1 << true << "Cmd_Clear" << true;
    QTest::newRow("Clear in new-entry mode") << 2 << true << "Cmd_Clear" << false;
}

void TestCustomers::recruiterButtons()
{
    QFETCH(int, row);
    QFETCH(bool, newEntry);
    QFETCH(QString, button);
    QFETCH(bool, refused);
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, row);
    if (newEntry) {
        click(kv, "Cmd_Neu");
        typeText(box(kv, 3), "Dora");
    }
    const QString shownName = box(kv, 9)->text();
    const QString pending = kv->geworbenId();
    if (refused)
        rec().expect(NichtZuordnen);
    click(kv, button.toLatin1().constData());
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    Form_KundeAuswahl* picker = Windows::instance().loaded<Form_KundeAuswahl>();
    const bool opened = picker && picker->isVisible();
    QCOMPARE(opened, !refused && button == "cmd_GeworbenVon");
    if (refused) {
        QCOMPARE(rec().shown().first().icon, Icon::Information);
        QCOMPARE(box(kv, 9)->text(), shownName);
        QCOMPARE(kv->geworbenId(), pending);
    } else if (button == "Cmd_Clear") {
        QCOMPARE(box(kv, 9)->text(), QString());
        QCOMPARE(kv->geworbenId(), QString("0"));
    }
    if (newEntry)
        QCOMPARE(box(kv, 3)->text(), QString("Dora"));
    QCOMPARE(idsOf(readRows(env().dbPath())), (QList<qint32>{1, 2, 3, 12}));
    QCOMPARE(readRows(env().dbPath()).at(2).Von, 2); // nothing stored yet
}

void TestCustomers::clearedRecruiterIsStoredOnSave()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    click(kv, "Cmd_Clear");
    QCOMPARE(readRows(env().dbPath()).at(2).Von, 2);
    // Selecting another customer discards the pending choice.
    clickRow(kv, 1);
    clickRow(kv, 2);
    QCOMPARE(box(kv, 9)->text(), QString("Bernd Berg"));
    click(kv, "Cmd_Clear");
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    const Kundensatz carla = readRows(env().dbPath()).at(2);
    QCOMPARE(carla.Von, 0);
    QCOMPARE(carla.Am, QDate(2024, 1, 1));
}

void TestCustomers::operationsFindTheSelectedRecordAnew()
{
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    // The display stays, and the save goes to the selected customer.
    QCOMPARE(box(kv, 3)->text(), QString("Carla"));
    retype(box(kv, 7), "gefunden");
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QCOMPARE(readRows(env().dbPath()).at(2).Bemerkung, QString("gefunden"));
    QCOMPARE(readRows(env().dbPath()).at(0).Bemerkung, QString());
}

void TestCustomers::selectionIsNeverCleared_data()
{
    QTest::addColumn<ClickAt>("where");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("click beside the rows")
        << ClickAt([](QListView* view) { return QPoint(10, view->viewport()->height() - 5); })
        << int(Qt::NoModifier);
    QTest::newRow("Control and click on the selected row") << ClickAt([](QListView* view) {
        return view->visualRect(view->model()->index(2, 0)).center();
    }) << int(Qt::ControlModifier);
}

void TestCustomers::selectionIsNeverCleared()
{
    QFETCH(ClickAt, where);
    QFETCH(int, modifiers);
    QVERIFY(env().createStore(recruitFixture()));
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    QListView* view = list(kv);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                      where(view));
    QCOMPARE(selectedRow(kv), 2);
    // What is typed next still goes to the customer on display.
    retype(box(kv, 7), "bleibt");
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(readRows(env().dbPath()).at(2).Bemerkung, QString("bleibt"));
}

void TestCustomers::changesRefillTheAccountingList_data()
{
    QTest::addColumn<KvStep>("edit"); // on Carla, before the button
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message"); // the one message, empty for none
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("accountingOpen");
    QTest::addColumn<QStringList>("names"); // Vorname of every row afterwards
    QTest::newRow("save, accounting window open")
        << KvStep([](Form_KV* kv) { retype(box(kv, 3), "Carla Maria"); }) << "Cmd_Andern"
        << Gespeichert << Answer::Ok << true << QStringList{"Anna", "Bernd", "Carla Maria", "Lena"};
    QTest::newRow("create, accounting window closed")
        << KvStep([](Form_KV* kv) { fillNewCustomer(kv, "Dora", "Dach"); }) << "Cmd_Add"
        << QString() << Answer::Ok << false
        << QStringList{"Anna", "Bernd", "Carla", "Lena", "Dora"};
    QTest::newRow("delete, accounting window open")
        << KvStep([](Form_KV*) {}) << "Cmd_Loschen" << LoeschenFrage << Answer::Yes << true
        << QStringList{"Anna", "Bernd", "Lena"};
}

void TestCustomers::changesRefillTheAccountingList()
{
    QFETCH(KvStep, edit);
    QFETCH(QString, button);
    QFETCH(QString, message);
    QFETCH(Answer, answer);
    QFETCH(bool, accountingOpen);
    QFETCH(QStringList, names);
    QList<Kundensatz> rows = recruitFixture();
    rows[2].Von = 0; // Carla stays deletable, Bernd's refund changes with her
    QVERIFY(env().createStore(rows));
    Form_Abrechnung* accounting = nullptr;
    if (accountingOpen) {
        accounting = openAccounting(env());
        clickRow(accounting, 3);
    }
    Form_KV* kv = openKv(env());
    clickRow(kv, 2);
    edit(kv);
    if (!message.isEmpty())
        rec().expect(message, answer);
    click(kv, button.toLatin1().constData());
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    if (!accountingOpen) {
        accounting = Windows::instance().loaded<Form_Abrechnung>();
        QVERIFY(accounting && !accounting->isVisible()); // built for the refill, hidden
    }
    QAbstractItemModel* model = list(accounting)->model();
    QCOMPARE(model->rowCount(), names.size());
    for (int row = 0; row < names.size(); ++row) {
        QCOMPARE(model->index(row, 0).data(), list(kv)->model()->index(row, 0).data());
        QCOMPARE(model->index(row, 0).data().toString().mid(10, 13).trimmed(), names[row]);
    }
    QCOMPARE(selectedRow(accounting), 0);
}

QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"
