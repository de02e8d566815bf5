// Changes that other programs make to a shared store, as a server tells of
// them: the copy and both lists follow between handlers, the selection and
// the boxes stay, the accounting tree is drawn anew only when the shown
// customer's downline changed, and a customer removed meanwhile cannot be
// saved; a server that stays away is told once, between handlers, and so
// is its return. The store here is a file whose changes are told by hand.

#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/widgets.h"

#include "app/outsidechanges.h"
#include "core/messages/catalogue.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "core/store/sqlitebackend.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/widgets/customerlistmodel.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeWidget>

using namespace widgets;

namespace {

// A file that behaves as a shared store: the test tells which customers
// another program changed.
class ToldFile : public store::SqliteBackend
{
public:
    using SqliteBackend::SqliteBackend;
    bool isServer() const override { return true; }
    void setOutsideChangeCallback(std::function<void()> callback) override
    {
        m_callback = std::move(callback);
    }
    store::OutsideChanges takeOutsideChanges() override { return std::exchange(m_changes, {}); }
    bool isConnected() const override
    {
        ++m_looks;
        return m_connected;
    }

    void tell(const QVector<qint32>& ids, bool whole = false)
    {
        m_changes.ids += ids;
        m_changes.whole = m_changes.whole || whole;
        if (m_callback)
            m_callback();
    }
    // The connection goes away or comes back, as a server's back end tells.
    void setConnected(bool connected)
    {
        m_connected = connected;
        if (m_callback)
            m_callback();
    }
    // How often the program asked whether the store can be reached.
    int looks() const { return m_looks; }

private:
    std::function<void()> m_callback;
    store::OutsideChanges m_changes;
    bool m_connected = true;
    mutable int m_looks = 0;
};

QStringList rowsOf(const QAbstractItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

QStringList treeTexts(QWidget* form)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree(form)); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

} // namespace

class TestOutside : public Fixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsFollowWithSelectionAndBoxesKept_data();
    void listsFollowWithSelectionAndBoxesKept();
    void removedWhileShownIsRefusedOnSave();
    void treeDrawnAnewOnlyForTheShownDownline();
    void serverAwayToldBetweenHandlers();

private:
    // Opens the fixture's file through a told back end, with the follower.
    void openTold();
    // Runs SQL on the file as another program, then tells of the IDs.
    void change(const QStringList& sql, const QVector<qint32>& ids, bool whole = false);

    ToldFile* m_told = nullptr;
    std::unique_ptr<OutsideChangeFollower> m_follower;
};

void TestOutside::init()
{
    Fixture::init();
    QVERIFY(
        env().createStore({customer(1, "Anna", "Adler"), customer(2, "Bernd", "Bauer", 1, 100),
                           customer(3, "Carla", "Christ", 1, 50), customer(4, "Dieter", "Dorn")}));
    openTold();
}

void TestOutside::cleanup()
{
    m_follower.reset();
    m_told = nullptr;
    Fixture::cleanup();
}

void TestOutside::openTold()
{
    QSqlDatabase db;
    const store::OpenResult opened = store::openStoreFile(env().dbPath(), "told", db);
    QCOMPARE(opened.status, store::OpenStatus::Ok);
    auto backend = std::make_unique<ToldFile>(db);
    db = QSqlDatabase();
    m_told = backend.get();
    QVERIFY(store::repository().open(std::move(backend)));
    m_follower = std::make_unique<OutsideChangeFollower>();
}

void TestOutside::change(const QStringList& sql, const QVector<qint32>& ids, bool whole)
{
    QVERIFY(runSql(env().dbPath(), sql));
    m_told->tell(ids, whole);
}

void TestOutside::listsFollowWithSelectionAndBoxesKept_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QVector<qint32>>("ids");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QStringList>("names"); // Vorname of every record afterwards

    const QString insert = "INSERT INTO Kunden (ID, Vorname, Nachname, Von) VALUES (%1, '%2', "
                           "'Neu', 0)";
    QTest::newRow("added before the selection")
        << QStringList{"DELETE FROM Kunden WHERE ID = 1", insert.arg(1).arg("Änne")}
        << QVector<qint32>{1} << false << QStringList{"Änne", "Bernd", "Carla", "Dieter"};
    QTest::newRow("added at the end")
        << QStringList{insert.arg(9).arg("Ida")} << QVector<qint32>{9} << false
        << QStringList{"Anna", "Bernd", "Carla", "Dieter", "Ida"};
    QTest::newRow("changed") << QStringList{"UPDATE Kunden SET Vorname = 'Berta' WHERE ID = 2"}
                             << QVector<qint32>{2} << false
                             << QStringList{"Anna", "Berta", "Carla", "Dieter"};
    QTest::newRow("removed before the selection")
        << QStringList{"DELETE FROM Kunden WHERE ID = 1"} << QVector<qint32>{1} << false
        << QStringList{"Bernd", "Carla", "Dieter"};
    QTest::newRow("several, told twice")
        << QStringList{"DELETE FROM Kunden WHERE ID = 4", insert.arg(5).arg("Emil")}
        << QVector<qint32>{5, 4, 5} << false << QStringList{"Anna", "Bernd", "Carla", "Emil"};
    QTest::newRow("everything read anew")
        << QStringList{"UPDATE Kunden SET Vorname = 'Doris' WHERE ID = 4",
                       insert.arg(7).arg("Gero")}
        << QVector<qint32>{} << true << QStringList{"Anna", "Bernd", "Carla", "Doris", "Gero"};
}

void TestOutside::listsFollowWithSelectionAndBoxesKept()
{
    QFETCH(QStringList, sql);
    QFETCH(QVector<qint32>, ids);
    QFETCH(bool, whole);
    QFETCH(QStringList, names);

    Form_KV* kv = openKv(env());
    Form_Abrechnung* ab = openAccounting(env());
    clickRow(kv, 2); // Carla
    clickRow(ab, 2);
    box(kv, 7)->setText("halb getippt");

    change(sql, ids, whole);
    const auto recordNames = [] {
        QStringList shown;
        for (const Kundensatz& k : store::repository().records())
            shown << k.Vorname;
        return shown;
    };
    QTRY_COMPARE_WITH_TIMEOUT(recordNames(), names, 1000);
    for (QWidget* form : {static_cast<QWidget*>(kv), static_cast<QWidget*>(ab)}) {
        const QStringList rows = rowsOf(list(form)->model());
        QCOMPARE(rows.size(), names.size());
        for (int row = 0; row < rows.size(); ++row)
            QVERIFY2(rows[row].contains(names[row]), qPrintable(rows[row]));
        const int selected = selectedRow(form);
        QVERIFY(selected >= 0);
        QVERIFY(rows[selected].contains("Carla"));
    }
    // No click handler ran: the boxes keep what was shown and typed.
    QCOMPARE(box(kv, 3)->text(), QString("Carla"));
    QCOMPARE(box(kv, 7)->text(), QString("halb getippt"));
}

void TestOutside::removedWhileShownIsRefusedOnSave()
{
    Form_KV* kv = openKv(env());
    clickRow(kv, 3); // Dieter
    box(kv, 3)->setText("Dietmar");
    change({"DELETE FROM Kunden WHERE ID = 4"}, {4});
    QTRY_COMPARE_WITH_TIMEOUT(store::repository().count(), 3, 1000);
    // He stays in the boxes until the desk moves on.
    QCOMPARE(selectedRow(kv), -1);
    QCOMPARE(box(kv, 3)->text(), QString("Dietmar"));

    rec().expect(messages::text::changedMeanwhile());
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(readRows(env().dbPath()).size(), 3);
    QCOMPARE(selectedRow(kv), 0);
}

void TestOutside::treeDrawnAnewOnlyForTheShownDownline()
{
    Form_Abrechnung* ab = openAccounting(env());
    clickRow(ab, 0); // Anna recruited Bernd and Carla
    const QStringList before = treeTexts(ab);
    QCOMPARE(before.size(), 3);
    QTreeWidgetItem* top = tree(ab)->topLevelItem(0);

    // A change outside his downline leaves the drawing as it is.
    change({"UPDATE Kunden SET Vorname = 'Doris' WHERE ID = 4"}, {4});
    QTRY_COMPARE_WITH_TIMEOUT(store::repository().records().at(3).Vorname, QString("Doris"), 1000);
    QCOMPARE(tree(ab)->topLevelItem(0), top);

    // A new recruit below him is drawn, with the refund.
    const QString preis = child<QLabel>(ab, "Label_Preis")->text();
    change({"UPDATE Kunden SET Von = 2, Preis = 1000 WHERE ID = 4"}, {4});
    QTRY_COMPARE_WITH_TIMEOUT(treeTexts(ab).size(), 4, 1000);
    QVERIFY(child<QLabel>(ab, "Label_Preis")->text() != preis);
    QCOMPARE(selectedRow(ab), 0);
}

void TestOutside::serverAwayToldBetweenHandlers()
{
    m_follower->setLostNoticeMs(0);
    m_follower->setRetryMs(1);
    const QString server = QStringLiteral("Der Server %1 ist ").arg(store::repository().fileName());
    {
        // A handler's dialog is open while the server goes away and stays
        // away: the follower keeps looking, but says nothing yet.
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QApplication::activeModalWidget());
        m_told->setConnected(false);
        const int looks = m_told->looks();
        QTRY_VERIFY_WITH_TIMEOUT(m_told->looks() >= looks + 5, 1000);
        QVERIFY(rec().shown().isEmpty());
        rec().expectStartingWith(server + "nicht erreichbar.");
    }
    QTRY_COMPARE_WITH_TIMEOUT(rec().shown().size(), 1, 1000);
    QCOMPARE(rec().shown().constFirst().icon, messages::Icon::Warning);

    rec().expectStartingWith(server + "wieder erreichbar");
    m_told->setConnected(true);
    QTRY_COMPARE_WITH_TIMEOUT(rec().shown().size(), 2, 1000);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
}

QTEST_MAIN(TestOutside)
#include "tst_outside.moc"
