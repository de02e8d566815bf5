// The payout ledger on a server's store, as desks meet it: a run or a
// cancellation booked at another desk, also one booked while this desk's
// connection was away, is told within a second, without the customers
// being read anew.
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/scopedsettings.h"
#include "support/storereports.h"

#include "app/outsidechanges.h"
#include "core/payout/ledgerstore.h"
#include "core/rates/rates.h"
#include "core/server/pgbackend.h"
#include "core/server/pgwait.h"
#include "core/server/server.h"
#include "core/store/repository.h"
#include "gui/conversion/busywindow.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using store::CustomerRepository;

namespace {

const QDateTime Christmas(QDate(2026, 12, 24), QTime(10, 0));

// Otto recruited Anna and Clara, Anna recruited Bernd: a run pays Otto and
// Anna.
QVector<Kundensatz> family()
{
    return {customer(1, "Otto", "Oben", 0, 100.0), customer(2, "Anna", "Berg", 1, 50.0),
            customer(3, "Bernd", "Cramer", 2, 30.0), customer(4, "Clara", "Dorn", 1, 20.0)};
}

payout::RunRequest request(payout::RunKind kind)
{
    payout::RunRequest r;
    r.kind = kind;
    r.date = Christmas.date();
    r.rates = accounting::defaultRates();
    return r;
}

} // namespace

class TestPayoutDesks : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void otherDesksRunIsTold_data();
    void otherDesksRunIsTold();

private:
    // A database of the family with this many runs booked, open as the
    // shared store with a follower of the other desks' changes; the
    // failure, or empty.
    QString openDesk(int runs);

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
    std::unique_ptr<store::Backend> backend = server::openServer(m_uri, result);
    if (!backend)
        return result.reason;
    m_desk = static_cast<server::PgBackend*>(backend.get());
    m_desk->setReconnectInterval(10);
    if (const store::Result opened = store::repository().open(std::move(backend)); !opened)
        return opened.error.description;
    m_follower = std::make_unique<OutsideChangeFollower>();
    m_follower->setRetryMs(10);
    return QString();
}

void TestPayoutDesks::otherDesksRunIsTold_data()
{
    QTest::addColumn<int>("before");   // runs booked before
    QTest::addColumn<QString>("step"); // "run", "cancel", or "away": a run while it is
    QTest::addColumn<int>("latest");   // the run the repository tells
    QTest::newRow("a run") << 0 << "run" << 1;
    QTest::newRow("a cancellation") << 1 << "cancel" << 2;
    // Nobody told of it: the connection made anew says so.
    QTest::newRow("a run while the connection was away") << 0 << "away" << 0;
}

// Another desk books; the repository tells within a second, the customers
// not read anew.
void TestPayoutDesks::otherDesksRunIsTold()
{
    QFETCH(int, before);
    QFETCH(QString, step);
    QFETCH(int, latest);
    const QString failure = openDesk(before);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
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
    QVERIFY(reset.isEmpty());
    QCOMPARE(customers.generation(), generation);
}

QTEST_MAIN(TestPayoutDesks)
#include "tst_payoutdesks.moc"
