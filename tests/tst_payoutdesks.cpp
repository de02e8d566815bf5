// The payout window on a server's store, as desks meet it: a run or a
// cancellation booked at another desk, also one booked while this desk's
// connection was away, appears in the open window within a second, the
// run and recipient selected and the boxes kept, without the customers
// being read anew; a run the window shows already is not read again.
#include "support/fixture.h"
#include "support/payoutdata.h"
#include "support/payoutwindow.h"
#include "support/pgserver.h"
#include "support/scopedsettings.h"
#include "support/storereports.h"
#include "support/widgets.h"

#include "app/outsidechanges.h"
#include "core/payout/ledgerstore.h"
#include "core/rates/rates.h"
#include "core/server/pgbackend.h"
#include "core/server/pgwait.h"
#include "core/server/server.h"
#include "core/store/repository.h"
#include "gui/conversion/busywindow.h"
#include "gui/payout/Form_Auszahlungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

using store::CustomerRepository;

namespace {

using payoutdata::family;
using payoutwindow::recipientList;
using payoutwindow::runList;
using payoutwindow::runRows;

const QDateTime Christmas(QDate(2026, 12, 24), QTime(10, 0));

payout::RunRequest request(payout::RunKind kind)
{
    payout::RunRequest r;
    r.kind = kind;
    r.date = Christmas.date();
    r.rates = accounting::defaultRates();
    return r;
}

QString selectedRun(QWidget* form)
{
    const QTreeWidgetItem* item = runList(form)->currentItem();
    return item ? item->text(0) : QString();
}

const QString FirstRun = QStringLiteral("1|24.12.2026|2|8,20|");

} // namespace

class TestPayoutDesks : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void otherDesksRunAppears_data();
    void otherDesksRunAppears();
    void runShownAlreadyIsNotReadAgain_data();
    void runShownAlreadyIsNotReadAgain();

private:
    // A database of the family with this many runs booked, open as the
    // shared store with a follower of the other desks' changes; the
    // failure, or empty.
    QString openDesk(int runs);
    Form_Auszahlungen* openPayouts();

    PgServer m_server;
    ServerDatabases m_databases{m_server, QStringLiteral("kassen")};
    QString m_uri;
    server::PgBackend* m_desk = nullptr;
    std::unique_ptr<OutsideChangeFollower> m_follower;
    std::unique_ptr<FakeClock> m_clock;
};

void TestPayoutDesks::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
    server::pg::installWaiter(&busywindow::serverWaiter());
    m_clock = std::make_unique<FakeClock>(Christmas);
}

void TestPayoutDesks::cleanup()
{
    m_follower.reset();
    m_desk = nullptr;
    Windows::instance().closeAll();
    store::repository().close();
    Fixture::cleanup();
}

QString TestPayoutDesks::openDesk(int runs)
{
    m_uri = m_databases.make(true);
    if (m_uri.isEmpty())
        return m_databases.error();
    store::OpenResult result;
    {
        const std::unique_ptr<store::Backend> loader = server::openServer(m_uri, result);
        if (!loader)
            return result.reason;
        if (const store::Result written = loader->insertAll(family()); !written)
            return written.error.description;
    }
    for (int i = 0; i < runs; ++i) {
        const payout::RunOutcome out =
            payout::serverLedger(m_uri)->run(request(payout::RunKind::Book));
        if (!out.booked)
            return QStringLiteral("run not booked: ") + out.result.error.description;
    }
    // The desk starts after them: nobody tells it of those runs.
    if (const QString failure = ::openDesk(m_uri, &m_desk); !failure.isEmpty())
        return failure;
    m_follower = std::make_unique<OutsideChangeFollower>();
    m_follower->setRetryMs(10);
    return QString();
}

Form_Auszahlungen* TestPayoutDesks::openPayouts()
{
    env().mainWindow()->findChild<QAction*>(QStringLiteral("menu_auszahlungen"))->trigger();
    return Windows::instance().loaded<Form_Auszahlungen>();
}

void TestPayoutDesks::otherDesksRunAppears_data()
{
    QTest::addColumn<int>("before");   // runs booked before the window opens
    QTest::addColumn<QString>("step"); // "run", "cancel", or "away": a run while it is
    QTest::addColumn<int>("latest");   // the run the repository tells
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("recipient"); // chosen before, and still afterwards
    QTest::newRow("a run") << 0 << "run" << 1 << QStringList{FirstRun} << 0;
    QTest::newRow("a cancellation") << 1 << "cancel" << 2
                                    << QStringList{"1|24.12.2026|2|8,20|storniert durch Nr. 2",
                                                   "2|24.12.2026|2|-8,20|Storno des Laufs Nr. 1"}
                                    << 2;
    // Nobody told of it: the connection made anew reads the ledger.
    QTest::newRow("a run while the connection was away")
        << 0 << "away" << 0 << QStringList{FirstRun} << 0;
}

// Another desk books; the repository tells within a second, and the open
// window lists the run with the same run and recipient selected as before,
// the typed minimum kept and the customers not read anew.
void TestPayoutDesks::otherDesksRunAppears()
{
    QFETCH(int, before);
    QFETCH(QString, step);
    QFETCH(int, latest);
    QFETCH(QStringList, rows);
    QFETCH(int, recipient);
    const QString failure = openDesk(before);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Form_Auszahlungen* form = openPayouts();
    QVERIFY(form);
    QCOMPARE(runRows(form).size(), before);
    QTreeView* recipients = recipientList(form);
    if (recipient > 0)
        recipients->setCurrentIndex(recipients->model()->index(recipient, 0));
    auto* minimum = widgets::child<QLineEdit>(form, "Text_Mindestbetrag");
    minimum->setText("12,34");

    CustomerRepository& customers = store::repository();
    QSignalSpy told(&customers, &CustomerRepository::ledgerChanged);
    QSignalSpy reset(&customers, &CustomerRepository::aboutToReset);
    const quint64 generation = customers.generation();
    if (step == "away") {
        // The desk's connection is the only one held open.
        m_desk->setReconnectInterval(60000);
        QVERIFY2(m_server.exec(m_databases.last(),
                               "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                               "datname = current_database() AND pid <> pg_backend_pid() AND "
                               "backend_type = 'client backend'"),
                 qPrintable(m_server.error()));
        QVERIFY(QTest::qWaitFor([&] { return !customers.isConnected(); }, 2000));
    }
    const payout::RunOutcome out = payout::serverLedger(m_uri)->run(
        request(step == "cancel" ? payout::RunKind::Cancel : payout::RunKind::Book));
    QVERIFY2(out.booked, qPrintable(out.result.error.description));
    if (step == "away")
        m_desk->setReconnectInterval(10);

    QVERIFY(!told.isEmpty() || told.wait(1000));
    QCOMPARE(told.constLast().at(0).toInt(), latest);
    QTRY_COMPARE_WITH_TIMEOUT(runRows(form), rows, 1000);
    QCOMPARE(selectedRun(form), QString("1"));
    QCOMPARE(recipients->currentIndex().row(), recipient);
    QCOMPARE(minimum->text(), QString("12,34"));
    QVERIFY(reset.isEmpty());
    QCOMPARE(customers.generation(), generation);
}

void TestPayoutDesks::runShownAlreadyIsNotReadAgain_data()
{
    QTest::addColumn<int>("latest");
    QTest::addColumn<bool>("readAgain");
    QTest::newRow("the latest run read") << 1 << false;
    QTest::newRow("a later run") << 2 << true;
    QTest::newRow("runs booked unseen") << 0 << true;
}

// What the window does when told of runs, seen by the dry run it shows: a
// reading drops it. The run this window booked, or read since, is shown
// already.
void TestPayoutDesks::runShownAlreadyIsNotReadAgain()
{
    QFETCH(int, latest);
    QFETCH(bool, readAgain);
    const QString failure = openDesk(1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Something for the dry run to book.
    QVERIFY2(m_server.exec(m_databases.last(), "UPDATE Kunden SET Preis = 60 WHERE ID = 2"),
             qPrintable(m_server.error()));
    QTRY_COMPARE_WITH_TIMEOUT(store::repository().records().at(1).Preis, 60.0, 1000);
    Form_Auszahlungen* form = openPayouts();
    QVERIFY(form);
    widgets::click(form, "Cmd_Probelauf");
    const QStringList withDryRun{FirstRun, "2|24.12.2026|1|0,70|Probelauf, nicht gebucht"};
    QCOMPARE(runRows(form), withDryRun);

    form->followLedgerChanges(latest);
    QCOMPARE(runRows(form), readAgain ? QStringList{FirstRun} : withDryRun);
    QCOMPARE(widgets::child<QLabel>(form, "Label_Probelauf")->text().startsWith("Noch kein"),
             readAgain);
}

QTEST_MAIN(TestPayoutDesks)
#include "tst_payoutdesks.moc"
