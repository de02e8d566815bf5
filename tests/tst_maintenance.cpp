#include "support/files.h"
#include "support/fixture.h"
#include "support/scopedsettings.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/widgets.h"

#include "gui/shell/MDIForm_Main.h"

#include "core/store/busytimeout.h"
#include "core/store/database.h"
#include "core/store/fieldaccess.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"
#include "testkit/generatedstore.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using messages::Answer;
using store::repository;
using widgets::box;
using widgets::child;
using widgets::click;
using widgets::clickRow;
using widgets::selectedRow;
using widgets::tree;

namespace {

const QString KillQuestion = QStringLiteral("Wollen sie wirklich die Datenbank löschen ?");
const QString LinksQuestion = QStringLiteral("Wollen sie wirklich die Verknüpfungen löschen ?");
const QString Done = QStringLiteral("Alle Eintäge gelöscht...");
const QString WriteError = QStringLiteral("Fehler beim Datenbank schreiben ! Fehlernummer: ");

// Three customers in one recruiting chain, with different dates (one none).
QList<Kundensatz> threeCustomers()
{
    QList<Kundensatz> rows{customer(1, "Anna", "Bäcker", 0, 250.0),
                           customer(2, "Jürgen", "Müller", 1, 120.5),
                           customer(3, "Käthe", "Schäfer", 2, 60.0, false)};
    rows[0].Am = QDate(2023, 5, 17);
    rows[1].Am = QDate(2024, 2, 29);
    rows[2].Am = QDate();
    rows[2].Bemerkung = QStringLiteral("pausiert");
    return rows;
}

// The rows as they are once the links are cleared.
QList<Kundensatz> withoutLinks(QList<Kundensatz> rows)
{
    for (Kundensatz& k : rows)
        k.Von = 0;
    return rows;
}

// Both list windows exist after a refill, and where their lists are built
// they show this many rows.
void verifyListsShow(int rows)
{
    const QList<QWidget*> forms{Windows::instance().loaded<Form_KV>(),
                                Windows::instance().loaded<Form_Abrechnung>()};
    for (QWidget* form : forms) {
        QVERIFY2(form, "a customer list was not refilled");
        if (auto* list = form->findChild<QAbstractItemView*>(QStringLiteral("List1")))
            QCOMPARE(list->model()->rowCount(), rows);
    }
}

// Both customer lists open through the menu, as the user opens them.
struct OpenLists
{
    Form_KV* kv = nullptr;
    Form_Abrechnung* abrechnung = nullptr;
};

OpenLists openBothLists(TestEnv& env)
{
    env.mainWindow()->findChild<QAction*>(QStringLiteral("menu_kv"))->trigger();
    OpenLists lists{Windows::instance().loaded<Form_KV>(), openAccounting(env)};
    if (!lists.kv || !lists.abrechnung)
        qFatal("the customer lists did not open");
    return lists;
}

// What the bulk operations change, summed over the whole table: the rows,
// the links, and the other fields as a check that nothing else moved.
const QString Summary = QStringLiteral(
    "SELECT count(*) || '|' || total(Von) || '|' || total(Von <> 0) || '|' || total(Preis) || '|' "
    "|| total(length(Nachname)) || '|' || count(Am) || '|' || total(Active) FROM Kunden");

struct FileState
{
    QString integrity;
    QString summary;
};

// Opening the file rolls back what a killed process left half-done.
FileState inspect(const QString& path)
{
    SqlConnection check(path);
    FileState state;
    state.summary = check.scalar(Summary);
    state.integrity = check.scalar(QStringLiteral("PRAGMA integrity_check"));
    return state;
}

} // namespace

class TestMaintenance : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowLayout();
    void deleteAllCustomers();
    void clearAllLinks();
    void noOrEmptyTableChangesNothing_data();
    void noOrEmptyTableChangesNothing();
    void refusedOperationChangesNothing_data();
    void refusedOperationChangesNothing();
    void killedOperationLeavesAllOrNothing_data();
    void killedOperationLeavesAllOrNothing();

private:
    // The store the kill tests copy, made on first use.
    QString killStore();

    std::unique_ptr<QTemporaryDir> m_killStore;
};

void TestMaintenance::initTestCase()
{
    fonts::installSubstitutions();
    QApplication::setFont(fonts::sansSerif(8.25));
}

void TestMaintenance::windowLayout()
{
    QVERIFY(env().createStore());
    Form_Spezial* form = showWindow<Form_Spezial>(env());
    QCOMPARE(form->windowTitle(), QString("Spezial"));
    QVERIFY(!form->windowIcon().isNull());
    QCOMPARE(form->parentWidget()->parentWidget(), env().mainWindow()->mdiArea());
    QCOMPARE(form->clientSize(), twips::size(11625, 7650));

    struct Expected
    {
        const char* name;
        const char* caption;
        QRect at;
    };
    const Expected buttons[] = {
        {"Cmd_Kill", "Datenbank löschen", twips::rect(720, 480, 2655, 495)},
        {"Cmd_Kvl", "Kundenverknüpfungen löschen", twips::rect(720, 1320, 2655, 495)},
    };
    QWidget* previous = nullptr;
    for (const Expected& e : buttons) {
        auto* b = form->findChild<QPushButton*>(QString::fromLatin1(e.name));
        QVERIFY2(b, e.name);
        QCOMPARE(b->text(), QString::fromUtf8(e.caption));
        QCOMPARE(b->geometry(), e.at);
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width(), e.name);
        if (previous)
            QCOMPARE(previous->nextInFocusChain(), b);
        previous = b;
    }
    if (const QByteArray folder = qgetenv("RAVELON_SCREENSHOTS"); !folder.isEmpty())
        form->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("Form_Spezial.png"));
}

void TestMaintenance::deleteAllCustomers()
{
    QVERIFY(env().createStore(threeCustomers()));
    const OpenLists lists = openBothLists(env());
    clickRow(lists.kv, 1); // Jürgen, recruited by Anna
    QCOMPARE(box(lists.kv, 9)->text(), QString("Anna Bäcker"));
    Form_Spezial* form = showWindow<Form_Spezial>(env());

    rec().expect(KillQuestion, Answer::Yes);
    rec().expect(Done);
    click(form, "Cmd_Kill");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message& question = rec().shown().at(0);
    QCOMPARE(question.icon, messages::Icon::Question);
    QCOMPARE(question.buttons, messages::Buttons::YesNo);
    QCOMPARE(question.caption, QString("Ravelon"));
    const messages::Message& done = rec().shown().at(1);
    QCOMPARE(done.icon, messages::Icon::Information);
    QCOMPARE(done.buttons, messages::Buttons::Ok);
    QCOMPARE(done.caption, QString("Ravelon"));

    QCOMPARE(GetAnzahl(repository()), 0);
    QVERIFY(readRows(env().dbPath()).isEmpty());
    verifyListsShow(0);
    // Both open windows show the empty table: no row, no tree, no refund.
    QCOMPARE(selectedRow(lists.kv), -1);
    QCOMPARE(selectedRow(lists.abrechnung), -1);
    QCOMPARE(tree(lists.abrechnung)->topLevelItemCount(), 0);
    QCOMPARE(child<QLabel>(lists.abrechnung, "Label_Preis")->text(), QString("Preis"));
    if (QTest::currentTestFailed())
        return;

    // The next customer entered in the customer window gets the ID 1 and no
    // recruiter, though one was handed over while he was typed in.
    click(lists.kv, "Cmd_Neu");
    QTest::keyClicks(box(lists.kv, 3), QStringLiteral("Neu"));
    QTest::keyClicks(box(lists.kv, 4), QStringLiteral("Kunde"));
    lists.kv->SetGeworbenID(QStringLiteral("2"));
    click(lists.kv, "Cmd_Add");
    const QList<Kundensatz> rows = readRows(env().dbPath());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].ID, 1);
    QCOMPARE(rows[0].Von, 0);
    QCOMPARE(rows[0].Vorname, QString("Neu"));
    QCOMPARE(rows[0].Nachname, QString("Kunde"));
    verifyListsShow(1);
    QCOMPARE(box(lists.kv, 0)->text(), QString("1"));
    QCOMPARE(box(lists.kv, 9)->text(), QString());
    QCOMPARE(tree(lists.abrechnung)->topLevelItemCount(), 1);
    QCOMPARE(tree(lists.abrechnung)->topLevelItem(0)->childCount(), 0);
}

void TestMaintenance::clearAllLinks()
{
    const QList<Kundensatz> before = threeCustomers();
    QVERIFY(env().createStore(before));
    const OpenLists lists = openBothLists(env());
    clickRow(lists.kv, 2); // Käthe, recruited by Jürgen
    QCOMPARE(box(lists.kv, 9)->text(), QString("Jürgen Müller"));
    // Anna's downline before: Jürgen and, below him, Käthe.
    QCOMPARE(tree(lists.abrechnung)->topLevelItem(0)->childCount(), 1);
    const QString preisBefore = child<QLabel>(lists.abrechnung, "Label_Preis")->text();
    QVERIFY(preisBefore != QString("0"));
    clickRow(lists.abrechnung, 2); // the refill selects the first row again
    Form_Spezial* form = showWindow<Form_Spezial>(env());

    rec().expect(LinksQuestion, Answer::Yes);
    rec().expect(Done);
    click(form, "Cmd_Kvl");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().at(0).icon, messages::Icon::Question);
    QCOMPARE(rec().shown().at(1).icon, messages::Icon::Information);

    // Every Von is 0; Am and every other field stay as they were.
    const QStringList expected = customerLines(withoutLinks(before));
    QCOMPARE(customerLines(readRows(env().dbPath())), expected);
    QCOMPARE(customerLines(repository().records()), expected);
    verifyListsShow(3);

    // Both refills selected the first customer and show him as he is now:
    // Anna without downline and without refund.
    QCOMPARE(selectedRow(lists.kv), 0);
    QCOMPARE(box(lists.kv, 0)->text(), QString("1"));
    QCOMPARE(selectedRow(lists.abrechnung), 0);
    QCOMPARE(tree(lists.abrechnung)->topLevelItemCount(), 1);
    QCOMPARE(tree(lists.abrechnung)->topLevelItem(0)->childCount(), 0);
    QCOMPARE(child<QLabel>(lists.abrechnung, "Label_Preis")->text(), QString("0"));
    // Nobody has a recruiter any more.
    clickRow(lists.kv, 2);
    QCOMPARE(box(lists.kv, 9)->text(), QString());
}

void TestMaintenance::noOrEmptyTableChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("customers");
    QTest::addColumn<bool>("yes");
    QTest::newRow("No on deleting the customers") << "Cmd_Kill" << KillQuestion << true << false;
    QTest::newRow("No on deleting the links") << "Cmd_Kvl" << LinksQuestion << true << false;
    QTest::newRow("Yes, delete customers of an empty table")
        << "Cmd_Kill" << KillQuestion << false << true;
    QTest::newRow("Yes, delete links of an empty table")
        << "Cmd_Kvl" << LinksQuestion << false << true;
}

void TestMaintenance::noOrEmptyTableChangesNothing()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(bool, customers);
    QFETCH(bool, yes);
    const QList<Kundensatz> before = customers ? threeCustomers() : QList<Kundensatz>();
    QVERIFY(env().createStore(before));
    Form_Spezial* form = showWindow<Form_Spezial>(env());

    rec().expect(question, yes ? Answer::Yes : Answer::No);
    click(form, qPrintable(button));
    QCOMPARE(customerLines(readRows(env().dbPath())), customerLines(before));
    QCOMPARE(repository().count(), int(before.size()));
    // Nothing ran, so nothing was refilled either.
    QVERIFY(!Windows::instance().loaded<Form_KV>());
    QVERIFY(!Windows::instance().loaded<Form_Abrechnung>());
}

void TestMaintenance::refusedOperationChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("refusal"); // SQL of another connection, kept open
    const QString refuseDelete = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE DELETE ON Kunden BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    const QString refuseUpdate = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON Kunden BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    QTest::newRow("deleting refused by the file") << "Cmd_Kill" << KillQuestion << refuseDelete;
    QTest::newRow("unlinking refused by the file") << "Cmd_Kvl" << LinksQuestion << refuseUpdate;
    // Another program holds the file's write lock: the busy timeout runs out.
    // It is short here; the program waits the same way, only longer. (The
    // backup before the operation still reads the file; a lock that keeps
    // readers out stops the operation at the backup.)
    QTest::newRow("deleting while another program locks the file")
        << "Cmd_Kill" << KillQuestion << QStringLiteral("BEGIN IMMEDIATE");
}

void TestMaintenance::refusedOperationChangesNothing()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(QString, refusal);
    const BusyTimeout shortWait(100);
    const QList<Kundensatz> before = threeCustomers();
    QVERIFY(env().createStore(before));
    Form_Spezial* form = showWindow<Form_Spezial>(env());
    {
        SqlConnection other(env().dbPath());
        QVERIFY(other.exec(refusal));
        rec().expect(question, Answer::Yes);
        rec().expectStartingWith(WriteError);
        click(form, qPrintable(button));
        QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    }
    const messages::Message& error = rec().shown().at(1);
    QCOMPARE(error.icon, messages::Icon::Warning);
    QVERIFY(!error.caption.isEmpty());
    QCOMPARE(customerLines(readRows(env().dbPath())), customerLines(before));
    QCOMPARE(customerLines(repository().records()), customerLines(before));
    verifyListsShow(3);
}

QString TestMaintenance::killStore()
{
    if (!m_killStore) {
        m_killStore = std::make_unique<QTemporaryDir>();
        const store::Result made =
            testkit::createGeneratedStore(m_killStore->filePath("Daten.mdb"), 3000);
        if (!made)
            qWarning() << made.error.description;
    }
    return m_killStore->filePath("Daten.mdb");
}

void TestMaintenance::killedOperationLeavesAllOrNothing_data()
{
    QTest::addColumn<QString>("operation"); // what the child runs
    QTest::addColumn<QString>("step");      // where it kills itself
    QTest::addColumn<bool>("committed");    // the file holds the result, else the old rows
    QTest::addColumn<bool>("written");      // the file itself changed before it was opened again
    QTest::addColumn<bool>("journalLeft");  // a journal lies beside it to undo that
    const struct
    {
        const char* name;
        const char* operation;
    } operations[] = {{"Datenbank löschen", "delete"}, {"Kundenverknüpfungen löschen", "unlink"}};
    for (const auto& o : operations) {
        const QString op = QString::fromLatin1(o.operation);
        const auto row = [&](const char* at) {
            return &QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QString::fromUtf8(o.name), QString::fromLatin1(at))));
        };
        *row("before the transaction") << op << "before-transaction" << false << false << false;
        // The child's small page cache has put part of the change into the
        // file before the kill: only the journal brings the old rows back.
        *row("in the middle of the statement") << op << "in-statement" << false << true << true;
        *row("before the commit") << op << "before-commit" << false << true << true;
        *row("after the commit") << op << "after-commit" << true << true << false;
    }
}

void TestMaintenance::killedOperationLeavesAllOrNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, step);
    QFETCH(bool, committed);
    QFETCH(bool, written);
    QFETCH(bool, journalLeft);
    const QString master = killStore();
    QVERIFY(QFile::exists(master));
    const QString original = inspect(master).summary;
    QString finished;
    {
        SqlConnection source(master);
        QVERIFY(source.value(QStringLiteral("SELECT count(*) FROM Kunden WHERE Von <> 0")).toInt() >
                1000);
        // The summary of an empty table, or of every row with Von = 0.
        finished = source.scalar(
            operation == "delete"
                ? Summary + QStringLiteral(" WHERE 0")
                : QString(Summary).replace("total(Von)", "0.0").replace("total(Von <> 0)", "0.0"));
    }
    QVERIFY(original.startsWith("3000|"));
    QVERIFY(finished != original);

    const QString file = env().dbPath();
    QVERIFY(QFile::copy(master, file));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(RAVELON_BULKCHILD), {env().folder(), operation, step});
    QVERIFY(child.waitForFinished(60000));
    // Killed at its step: it never got to say it was done.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardOutput().constData());
    QVERIFY(child.readAllStandardOutput().isEmpty());

    QCOMPARE(fileContents(file) != fileContents(master), written);
    QCOMPARE(QFile::exists(file + QStringLiteral("-journal")), journalLeft);
    QVERIFY2(!QFile::exists(file + QStringLiteral("-wal")), "a WAL file");
    const FileState state = inspect(file);
    QCOMPARE(state.integrity, QString("ok"));
    QCOMPARE(state.summary, committed ? finished : original);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
