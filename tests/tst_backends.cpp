#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/storereports.h"
#include "support/testenv.h"

#include "core/server/server.h"
#include "core/store/backend.h"
#include "core/store/database.h"
#include "core/store/sqlitebackend.h"

#include <QTest>

#include <memory>

using store::Outcome;

Q_DECLARE_METATYPE(store::Outcome)

namespace {

// What a case does to the store.
enum class Op
{
    Insert,    // inserts `record`
    Update,    // writes `written` of `record` into the row held to `held` of `shown`
    StillHeld, // asks whether the row still holds `held` of `shown`
    Remove,    // deletes the row held to `held` of `shown`
    DeleteAll,
    ClearAllLinks,
    InsertAll // writes `records`
};

} // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(kunden::Columns)

// One table of operations on a store and what they come to, run on the file
// and on the server alike: the two back ends answer each case the same way
// and leave the same rows behind.
class TestBackends : public Fixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void contract_data();
    void contract();

private:
    // The back end on a new store holding rows; null when it cannot be made.
    std::unique_ptr<store::Backend> open(bool server, const QList<Kundensatz>& rows);

    PgServer m_server;
    ServerDatabases m_databases{m_server, QStringLiteral("vertrag")};
    QString m_database;
    int m_files = 0;
};

void TestBackends::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
}

std::unique_ptr<store::Backend> TestBackends::open(bool server, const QList<Kundensatz>& rows)
{
    const QVector<Kundensatz> customers(rows.cbegin(), rows.cend());
    if (server) {
        // One database for every case, emptied before each.
        if (m_database.isEmpty() && m_databases.make(true).isEmpty()) {
            qWarning("%s", qPrintable(m_databases.error()));
            return nullptr;
        }
        m_database = m_databases.last();
        if (!m_server.exec(m_database, QStringLiteral("TRUNCATE Kunden"))) {
            qWarning("%s", qPrintable(m_server.error()));
            return nullptr;
        }
        const QString uri = m_server.uri(m_database);
        store::OpenResult opened;
        std::unique_ptr<store::Backend> backend = server::openServer(uri, opened);
        store::Result written;
        if (!backend || (!customers.isEmpty() &&
                         (written = backend->insertAll(customers)).outcome != Outcome::Done)) {
            qWarning("%s", qPrintable(opened.reason + written.error.description));
            return nullptr;
        }
        return backend;
    }
    const QString path = env().path(QStringLiteral("vertrag%1.mdb").arg(++m_files));
    QSqlDatabase db;
    const store::Result made = store::createStoreFile(path, customers);
    if (!made ||
        store::openStoreFile(path, QStringLiteral("vertrag"), db).status != store::OpenStatus::Ok) {
        qWarning("%s", qPrintable(made.error.description));
        return nullptr;
    }
    return std::make_unique<store::SqliteBackend>(db);
}

void TestBackends::contract_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QList<Kundensatz>>("before");
    QTest::addColumn<Op>("op");
    QTest::addColumn<Kundensatz>("shown");  // the row as the desk read it
    QTest::addColumn<Kundensatz>("record"); // what it inserts or writes
    QTest::addColumn<kunden::Columns>("held");
    QTest::addColumn<kunden::Columns>("written");
    QTest::addColumn<QList<Kundensatz>>("records");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QList<Kundensatz>>("after");

    using kunden::flagOf;
    const Kundensatz anna = customer(1, "Anna", "Adler", 0, 10.0);
    const Kundensatz bernd = customer(2, "Bernd", "Berg", 1, 20.0);
    const Kundensatz carla = customer(3, "Carla", "Christ", 2, 30.5, false);
    const QList<Kundensatz> three{anna, bernd, carla};
    const Kundensatz dora = customer(4, "Dora", "Dach", 3, 40.0);
    const QString tooLong(21, QLatin1Char('x')); // one more than Vorname takes
    const auto with = [](Kundensatz k, auto field, auto value) {
        k.*field = value;
        return k;
    };
    const Kundensatz berndAnders = with(bernd, &Kundensatz::Nachname, QStringLiteral("Anders"));
    const Kundensatz berndBenno = with(bernd, &Kundensatz::Vorname, QStringLiteral("Benno"));
    const Kundensatz doraAsCarla = with(with(dora, &Kundensatz::ID, 3), &Kundensatz::Von, 1);
    const QList<Kundensatz> changed{anna, berndAnders, carla};
    const QList<Kundensatz> gone{anna, carla};
    const kunden::Columns vorname = flagOf(kunden::Vorname);
    const kunden::Columns von = flagOf(kunden::Von);
    const kunden::Columns none;
    const Kundensatz nobody;
    const QList<Kundensatz> noRows;

    // The row as stored for the guarded writes is bernd, or the one another
    // program changed since (berndAnders), or none when it was deleted.
    for (const bool server : {false, true}) {
        const auto row = [server](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", server ? "server" : "file", name) << server;
        };
        row("insert: the next ID") << three << Op::Insert << nobody << dora << none << none
                                   << noRows << Outcome::Done << three + QList<Kundensatz>{dora};
        row("insert into an empty store") << noRows << Op::Insert << nobody << anna << none << none
                                          << noRows << Outcome::Done << QList<Kundensatz>{anna};
        row("insert: a first name too long")
            << three << Op::Insert << nobody << with(dora, &Kundensatz::Vorname, tooLong) << none
            << none << noRows << Outcome::Failed << three;
        row("update of the column held")
            << three << Op::Update << bernd << berndBenno << vorname << vorname << noRows
            << Outcome::Done << QList<Kundensatz>{anna, berndBenno, carla};
        row("update beside another column changed meanwhile")
            << changed << Op::Update << bernd << berndBenno << vorname << vorname << noRows
            << Outcome::Done
            << QList<Kundensatz>{
                   anna, with(berndAnders, &Kundensatz::Vorname, QStringLiteral("Benno")), carla};
        row("update held to a column changed meanwhile")
            << changed << Op::Update << bernd << berndBenno << (vorname | flagOf(kunden::Nachname))
            << vorname << noRows << Outcome::ChangedMeanwhile << changed;
        row("update of a row gone meanwhile")
            << gone << Op::Update << bernd << berndBenno << vorname << vorname << noRows
            << Outcome::ChangedMeanwhile << gone;
        row("update: a first name too long")
            << three << Op::Update << bernd << with(bernd, &Kundensatz::Vorname, tooLong) << vorname
            << vorname << noRows << Outcome::Failed << three;
        row("update of every column")
            << three << Op::Update << carla << doraAsCarla << kunden::AllColumns
            << kunden::AllColumns << noRows << Outcome::Done
            << QList<Kundensatz>{anna, bernd, doraAsCarla};
        row("still held") << changed << Op::StillHeld << bernd << nobody << vorname << none
                          << noRows << Outcome::Done << changed;
        row("still held: a held column changed")
            << changed << Op::StillHeld << bernd << nobody << kunden::AllColumns << none << noRows
            << Outcome::ChangedMeanwhile << changed;
        row("still held: the row is there") << changed << Op::StillHeld << bernd << nobody << none
                                            << none << noRows << Outcome::Done << changed;
        row("still held: the row is gone") << gone << Op::StillHeld << bernd << nobody << none
                                           << none << noRows << Outcome::ChangedMeanwhile << gone;
        row("remove") << three << Op::Remove << carla << nobody << kunden::AllColumns << none
                      << noRows << Outcome::Done << QList<Kundensatz>{anna, bernd};
        row("remove of a row changed meanwhile")
            << changed << Op::Remove << bernd << nobody << kunden::AllColumns << none << noRows
            << Outcome::ChangedMeanwhile << changed;
        row("remove of a row gone meanwhile")
            << gone << Op::Remove << bernd << nobody << none << none << noRows
            << Outcome::ChangedMeanwhile << gone;
        row("delete all") << three << Op::DeleteAll << nobody << nobody << none << none << noRows
                          << Outcome::Done << noRows;
        row("delete all of none") << noRows << Op::DeleteAll << nobody << nobody << none << none
                                  << noRows << Outcome::Done << noRows;
        row("clear all links") << three << Op::ClearAllLinks << nobody << nobody << none << none
                               << noRows << Outcome::Done
                               << QList<Kundensatz>{anna, with(bernd, &Kundensatz::Von, 0),
                                                    with(carla, &Kundensatz::Von, 0)};
        row("insert all into an empty store") << noRows << Op::InsertAll << nobody << nobody << none
                                              << none << three << Outcome::Done << three;
        row("insert all into a store with customers")
            << QList<Kundensatz>{dora} << Op::InsertAll << nobody << nobody << none << none << three
            << Outcome::NotEmpty << QList<Kundensatz>{dora};
        row("insert all: one first name too long")
            << noRows << Op::InsertAll << nobody << nobody << none << none
            << QList<Kundensatz>{anna, with(bernd, &Kundensatz::Vorname, tooLong)}
            << Outcome::Failed << noRows;
        // The file leaves the recruiter rules to the customer window; the
        // server checks them inside the write's transaction.
        if (!server)
            continue;
        const QList<Kundensatz> circle{anna, with(bernd, &Kundensatz::Von, 3)};
        row("insert: recruiter leads back to the new ID")
            << circle << Op::Insert << nobody
            << with(with(dora, &Kundensatz::ID, 3), &Kundensatz::Von, 2) << none << none << noRows
            << Outcome::LeadsBack << circle;
        row("update: a new recruiter for one with recruits")
            << three << Op::Update << bernd << with(bernd, &Kundensatz::Von, 0) << von << von
            << noRows << Outcome::HasRecruits << three;
        row("update: his own recruiter")
            << three << Op::Update << carla << with(carla, &Kundensatz::Von, 3) << von << von
            << noRows << Outcome::SelfRecruit << three;
        row("remove of one with recruits") << three << Op::Remove << bernd << nobody << none << none
                                           << noRows << Outcome::HasRecruits << three;
    }
}

void TestBackends::contract()
{
    QFETCH(bool, server);
    QFETCH(QList<Kundensatz>, before);
    QFETCH(Op, op);
    QFETCH(Kundensatz, shown);
    QFETCH(Kundensatz, record);
    QFETCH(kunden::Columns, held);
    QFETCH(kunden::Columns, written);
    QFETCH(QList<Kundensatz>, records);
    QFETCH(Outcome, outcome);
    QFETCH(QList<Kundensatz>, after);

    std::unique_ptr<store::Backend> backend = open(server, before);
    QVERIFY(backend);
    QCOMPARE(backend->isServer(), server);
    store::HeldRow row{shown};
    row.columns = held;
    store::Result got;
    switch (op) {
    case Op::Insert:
        got = backend->insert(record);
        break;
    case Op::Update:
        got = backend->update(row, record, written);
        break;
    case Op::StillHeld:
        got = backend->stillHeld(row);
        break;
    case Op::Remove:
        got = backend->remove(row);
        break;
    case Op::DeleteAll:
        got = backend->deleteAll();
        break;
    case Op::ClearAllLinks:
        got = backend->clearAllLinks();
        break;
    case Op::InsertAll:
        got = backend->insertAll(QVector<Kundensatz>(records.cbegin(), records.cend()));
        break;
    }
    QCOMPARE(got.outcome, outcome);
    // The engine's error comes with a failure, and only with one.
    QCOMPARE(!got.error.description.isEmpty(), outcome == Outcome::Failed);
    if (op == Op::Insert && outcome == Outcome::Done)
        QCOMPARE(record.ID, after.last().ID);

    QVector<Kundensatz> rows;
    store::LoadDetail detail;
    const store::Result loaded = backend->loadAll(rows, detail);
    QVERIFY2(loaded, qPrintable(loaded.error.description));
    QCOMPARE(customerLines(QList<Kundensatz>(rows.cbegin(), rows.cend())), customerLines(after));
}

QTEST_MAIN(TestBackends)
#include "tst_backends.moc"
