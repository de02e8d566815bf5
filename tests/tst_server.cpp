#include "support/customerwrites.h"
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/rawconnection.h"
#include "support/sqlconnection.h"
#include "support/storereports.h"

#include "core/messages/catalogue.h"
#include "core/server/pgbackend.h"
#include "core/server/pgconnection.h"
#include "core/server/pgwait.h"
#include "core/server/rules.h"
#include "core/server/server.h"
#include "core/store/bulkstep.h"
#include "core/store/database.h"
#include "core/store/loader.h"
#include "core/store/repository.h"

#include <QHash>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTest>

#include <libpq-fe.h>

#include <csignal>

#include <functional>
#include <limits>
#include <utility>

using server::PgBackend;
using store::Outcome;

Q_DECLARE_METATYPE(store::Outcome)

namespace {

// A record with every field, nulls marked, for comparing rows exactly.
QString fullLine(const Kundensatz& k)
{
    const auto text = [](const QString& s) {
        return s.isNull() ? QStringLiteral("<null>") : QLatin1Char('\'') + s + QLatin1Char('\'');
    };
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
        .arg(k.ID)
        .arg(k.Active)
        .arg(text(k.Anrede), text(k.Vorname), text(k.Nachname), text(k.KundenNummer))
        .arg(k.Preis, 0, 'g', 17)
        .arg(text(k.Bemerkung))
        .arg(k.Am.isValid() ? k.Am.toString(Qt::ISODate) : QStringLiteral("<null>"))
        .arg(k.Von);
}

QStringList fullLines(const QVector<Kundensatz>& rows)
{
    QStringList lines;
    for (const Kundensatz& k : rows)
        lines << fullLine(k);
    return lines;
}

QVector<Kundensatz> threeCustomers()
{
    return {customer(1, QStringLiteral("Anna"), QStringLiteral("Adler")),
            customer(2, QStringLiteral("Bernd"), QStringLiteral("Berg")),
            customer(3, QStringLiteral("Carla"), QStringLiteral("Christ"))};
}

// Sets environment variables for a scope, and puts them back after.
class ScopedEnv
{
public:
    explicit ScopedEnv(const QStringList& assignments)
    {
        for (const QString& a : assignments) {
            const QByteArray name = a.section(QLatin1Char('='), 0, 0).toUtf8();
            m_saved.append({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name)});
            qputenv(name.constData(), a.section(QLatin1Char('='), 1).toUtf8());
        }
    }
    ~ScopedEnv()
    {
        for (const Saved& s : m_saved) {
            if (s.wasSet)
                qputenv(s.name.constData(), s.value);
            else
                qunsetenv(s.name.constData());
        }
    }

private:
    struct Saved
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QVector<Saved> m_saved;
};

// Cancels every statement it waits for at once, as a user's "Abbrechen"
// would, and then waits as the default service does.
class CancellingWaiter : public server::pg::Waiter
{
public:
    void wait(server::pg::Pending& pending) override
    {
        pending.cancel();
        polling->wait(pending);
    }
    server::pg::Waiter* polling = nullptr;
};

} // namespace

class TestServer : public Fixture
{
    Q_OBJECT

private slots:
    void cleanup();
    void initTestCase();

    void createAndLoadRoundTrip();
    void createRefusesExistingTable();
    void insertTakesLargestPlusOne();
    void insertTriesOnceMoreWhenItsIdIsTaken();
    void guardedWritesRefusedAfterOtherChange_data();
    void guardedWritesRefusedAfterOtherChange();
    void refusedWriteKeepsRowAndTellsInGerman();
    void recruiterRulesUnderConcurrentChange_data();
    void recruiterRulesUnderConcurrentChange();
    void deskWritesBesideMaintenanceAndScripts();
    void triggerRefusesBrokenTree_data();
    void triggerRefusesBrokenTree();
    void halvesOfACircleCheckedInTurn();
    void oldBrokenTreeKeptAsItIs();
    void triggerRefusalIsTheRuleOutcome_data();
    void triggerRefusalIsTheRuleOutcome();
    void bulkOperationsCoverEveryRow();
    void bulkOperationLocksOutOtherWriters();
    void outsideChangesSeenOwnNot();
    void changedRowsKeepNoTextBlockAlive();
    void lostConnectionFailsThenReconnects();
    void nextOperationReconnects();
    void interruptedBulkWriteLeavesEverything();
    void unansweredOrCancelledStatementEnds_data();
    void unansweredOrCancelledStatementEnds();
    void openRefusals_data();
    void openRefusals();
    void openTellsUnreachableFromRefused_data();
    void openTellsUnreachableFromRefused();
    void leastPrivilegeRole();
    void serverNames_data();
    void serverNames();
    void credentialsNeverShown_data();
    void credentialsNeverShown();
    void failuresInGerman_data();
    void failuresInGerman();
    void connectionOptions_data();
    void connectionOptions();
    void writeErrorTellsReason();

private:
    // A new database, with the table unless told otherwise; its name.
    QString freshDatabase(bool withTable = true);
    // The database of a table-driven test, its table emptied for each row.
    QString rowDatabase();
    QString uri(const QString& db) const { return m_server.uri(db); }
    std::unique_ptr<PgBackend> open(const QString& uri);
    // A desk on the database, which it fills with threeCustomers(); null when
    // it cannot.
    std::unique_ptr<PgBackend> deskWithThree(const QString& db);
    QVector<Kundensatz> load(PgBackend& backend);
    QString sql(const QString& db, const QString& statement);

    PgServer m_server;
    ServerDatabases m_databases{m_server};
    QHash<QString, QString> m_rowDatabases;
};

void TestServer::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
}

void TestServer::cleanup()
{
    // A test that stopped the server and failed leaves it running for the
    // tests after it.
    if (!m_server.isRunning())
        m_server.start();
    Fixture::cleanup();
}

QString TestServer::freshDatabase(bool withTable)
{
    if (m_databases.make(withTable).isEmpty())
        qWarning("%s", qPrintable(m_databases.error()));
    return m_databases.last();
}

QString TestServer::rowDatabase()
{
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const auto it = m_rowDatabases.constFind(function);
    if (it == m_rowDatabases.constEnd())
        return m_rowDatabases[function] = freshDatabase();
    if (!m_server.exec(*it, QStringLiteral("TRUNCATE Kunden")))
        qWarning("%s", qPrintable(m_server.error()));
    return *it;
}

std::unique_ptr<PgBackend> TestServer::open(const QString& address)
{
    store::OpenResult result;
    std::unique_ptr<store::Backend> backend = server::openServer(address, result);
    if (!backend) {
        qWarning("%s", qPrintable(result.reason));
        return nullptr;
    }
    return std::unique_ptr<PgBackend>(static_cast<PgBackend*>(backend.release()));
}

std::unique_ptr<PgBackend> TestServer::deskWithThree(const QString& db)
{
    auto desk = open(uri(db));
    store::Result written;
    if (!desk || (written = desk->insertAll(threeCustomers())).outcome != Outcome::Done) {
        qWarning("%s", qPrintable(written.error.description));
        return nullptr;
    }
    return desk;
}

QVector<Kundensatz> TestServer::load(PgBackend& backend)
{
    QVector<Kundensatz> rows;
    store::LoadDetail detail;
    if (const store::Result loaded = backend.loadAll(rows, detail); !loaded)
        qWarning("%s", qPrintable(loaded.error.description));
    return rows;
}

QString TestServer::sql(const QString& db, const QString& statement)
{
    QString out;
    if (!m_server.exec(db, statement, &out))
        return QStringLiteral("failed: ") + m_server.error();
    return out;
}

void TestServer::createAndLoadRoundTrip()
{
    Kundensatz umlauts = customer(1, QStringLiteral("Jürgen"), QStringLiteral("Müßig-Öztürk"));
    umlauts.KundenNummer = QStringLiteral("K-ä1");
    umlauts.Preis = 12.5;
    umlauts.Bemerkung = QStringLiteral("Grüße ✓");
    umlauts.Am = QDate(2024, 2, 29);
    Kundensatz sparse;
    sparse.ID = 2;
    sparse.Active = false;
    sparse.Anrede = QLatin1String("");
    sparse.Nachname = QLatin1String("");
    sparse.Bemerkung = QLatin1String("");
    sparse.Preis = 0.1;
    sparse.Von = 1;
    Kundensatz full = customer(3, QString(20, QChar(0xFC)), QString(20, QLatin1Char('N')));
    full.Anrede = QStringLiteral("ÄÖÜäöüßéèê");
    full.KundenNummer = QString(20, QLatin1Char('9'));
    full.Bemerkung = QString(40, QChar(0xDF));
    full.Preis = -1234.5678;
    full.Am = QDate(1900, 1, 1);
    full.Von = std::numeric_limits<qint32>::max();
    Kundensatz last = customer(std::numeric_limits<qint32>::max(), QStringLiteral("Letzter"),
                               QStringLiteral("Kunde"), 2, 1e15 / 3);
    last.Am = QDate(9999, 12, 31);
    const QVector<Kundensatz> customers{umlauts, sparse, full, last};

    const QString db = freshDatabase();
    auto backend = open(uri(db));
    QVERIFY(backend);
    QCOMPARE(backend->insertAll(customers).outcome, Outcome::Done);
    const QVector<Kundensatz> rows = load(*backend);
    QCOMPARE(fullLines(rows), fullLines(customers));
    for (const Kundensatz& k : rows)
        QCOMPARE(k.rowVersion, 1);

    // The file gives the same records, nulls and empty texts alike.
    const QString file = env().path(QStringLiteral("Daten.mdb"));
    const store::Result made = store::createStoreFile(file, customers);
    QVERIFY2(made, qPrintable(made.error.description));
    QVector<Kundensatz> fromFile;
    {
        SqlConnection c(file);
        QVERIFY(store::loadAll(c.db(), fromFile));
    }
    QCOMPARE(fullLines(rows), fullLines(fromFile));

    // The columns are unquoted: psql takes them as typed.
    const auto typed = [&](const char* statement) {
        QString out;
        if (!m_server.psql(db, QString::fromUtf8(statement), &out))
            return m_server.error();
        return out;
    };
    QCOMPARE(typed("SELECT Nachname FROM Kunden WHERE Von = 1"), QString());
    QCOMPARE(typed("SELECT ID FROM Kunden WHERE Von = 2"), QStringLiteral("2147483647"));
    QCOMPARE(typed("SELECT Anrede IS NULL, Vorname IS NULL FROM Kunden WHERE ID = 2"),
             QStringLiteral("f|t"));
}

void TestServer::createRefusesExistingTable()
{
    const QString db = freshDatabase();
    const store::Result made = server::createServerTable(uri(db));
    QVERIFY(!made);
    QCOMPARE(made.error.description,
             QStringLiteral("In der Datenbank %1 gibt es schon eine Tabelle Kunden; sie "
                            "wird nicht überschrieben.")
                 .arg(server::displayName(uri(db))));
    // A table that breaks the rules in psql is refused there as well.
    QVERIFY(!m_server.psql(db, QStringLiteral("INSERT INTO Kunden (ID, Anrede) VALUES (1, "
                                              "'Elf Zeichen')")));
    QVERIFY(!m_server.psql(db, QStringLiteral("INSERT INTO Kunden (ID, Active) VALUES (1, 2)")));
    QVERIFY(!m_server.psql(db, QStringLiteral("INSERT INTO Kunden (ID) VALUES (0)")));
    QVERIFY(m_server.psql(db, QStringLiteral("INSERT INTO Kunden (ID, Anrede) VALUES (1, "
                                             "'Zehn Zeich')")));
}

void TestServer::insertTakesLargestPlusOne()
{
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    Kundensatz first = customer(77, QStringLiteral("Erster"), QStringLiteral("Kunde"));
    QCOMPARE(desk->insert(first).outcome, Outcome::Done);
    QCOMPARE(first.ID, 1);
    QCOMPARE(first.rowVersion, 1);

    // Another program took IDs meanwhile: the largest on the server counts.
    QVERIFY(m_server.exec(db, QStringLiteral("INSERT INTO Kunden (ID, Vorname) VALUES (41, 'x')")));
    Kundensatz next = customer(2, QStringLiteral("Zweiter"), QStringLiteral("Kunde"));
    QCOMPARE(desk->insert(next).outcome, Outcome::Done);
    QCOMPARE(next.ID, 42);
    QCOMPARE(sql(db, QStringLiteral("SELECT Vorname FROM Kunden WHERE ID = 42")),
             QStringLiteral("Zweiter"));

    // Beyond the largest ID there is none left.
    QVERIFY(m_server.exec(db, QStringLiteral("INSERT INTO Kunden (ID) VALUES (2147483647)")));
    Kundensatz none = customer(1, QStringLiteral("Keiner"), QStringLiteral("Mehr"));
    const store::Result noneLeft = desk->insert(none);
    QCOMPARE(noneLeft.outcome, Outcome::Failed);
    QVERIFY2(noneLeft.error.description.contains(QLatin1String("2147483647")),
             qPrintable(noneLeft.error.description));
    QCOMPARE(sql(db, QStringLiteral("SELECT count(*) FROM Kunden")), QStringLiteral("4"));
}

void TestServer::insertTriesOnceMoreWhenItsIdIsTaken()
{
    const QString db = freshDatabase();
    auto desk = deskWithThree(db);
    QVERIFY(desk);
    // A script's insert does not wait for the desks and may take the ID a
    // desk chose. Here a trigger gives the desk's row an ID already taken:
    // for "einmal" the first time only (a sequence outlives the rollback),
    // for "immer" every time.
    QVERIFY2(m_server.exec(db, QStringLiteral(R"(
        CREATE SEQUENCE tries;
        CREATE FUNCTION take_id() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
          IF NEW.Bemerkung = 'immer' OR (NEW.Bemerkung = 'einmal' AND nextval('tries') = 1) THEN
            NEW.ID := 1;
          END IF;
          RETURN NEW;
        END $$;
        CREATE TRIGGER kunden_a_take BEFORE INSERT ON Kunden
          FOR EACH ROW EXECUTE FUNCTION take_id();
    )")),
             qPrintable(m_server.error()));
    Kundensatz once = customer(0, QStringLiteral("Neu"), QStringLiteral("Kunde"));
    once.Bemerkung = QStringLiteral("einmal");
    QCOMPARE(desk->insert(once).outcome, Outcome::Done);
    QCOMPARE(once.ID, 4);
    Kundensatz always = once;
    always.Bemerkung = QStringLiteral("immer");
    const store::Result taken = desk->insert(always);
    QCOMPARE(taken.outcome, Outcome::Failed);
    QCOMPARE(taken.error.code, QStringLiteral("23505"));
    QCOMPARE(sql(db, QStringLiteral("SELECT ID, Bemerkung FROM Kunden ORDER BY ID")),
             QStringLiteral("1|\n2|\n3|\n4|einmal"));
}

enum class Write
{
    Update,
    Remove,
    StillHeld
};
Q_DECLARE_METATYPE(Write)

void TestServer::guardedWritesRefusedAfterOtherChange_data()
{
    QTest::addColumn<QString>("change"); // by another program; empty: by a second desk
    QTest::addColumn<Write>("write");
    QTest::addColumn<Outcome>("outcome");
    const QString bemerkung = QStringLiteral("UPDATE Kunden SET Bemerkung = 'anders' WHERE ID = 2");
    QTest::newRow("update after another program's update")
        << bemerkung << Write::Update << Outcome::ChangedMeanwhile;
    QTest::newRow("update after another program's delete")
        << QStringLiteral("DELETE FROM Kunden WHERE ID = 2") << Write::Update
        << Outcome::ChangedMeanwhile;
    QTest::newRow("update after a writer that keeps the version")
        << QStringLiteral("UPDATE Kunden SET Vorname = 'x', Version = Version WHERE ID = 2")
        << Write::Update << Outcome::ChangedMeanwhile;
    QTest::newRow("update after a second desk's update")
        << QString() << Write::Update << Outcome::ChangedMeanwhile;
    QTest::newRow("remove after another program's update")
        << bemerkung << Write::Remove << Outcome::ChangedMeanwhile;
    QTest::newRow("remove after a second desk's update")
        << QString() << Write::Remove << Outcome::ChangedMeanwhile;
    QTest::newRow("save of nothing after another program's update")
        << bemerkung << Write::StillHeld << Outcome::ChangedMeanwhile;
    QTest::newRow("update after a change of another row")
        << QStringLiteral("UPDATE Kunden SET Bemerkung = 'anders' WHERE ID = 1") << Write::Update
        << Outcome::Done;
    QTest::newRow("remove after a change of another row")
        << QStringLiteral("UPDATE Kunden SET Bemerkung = 'anders' WHERE ID = 3") << Write::Remove
        << Outcome::Done;
    QTest::newRow("save of nothing, row as read")
        << QStringLiteral("SELECT 1") << Write::StillHeld << Outcome::Done;
}

void TestServer::guardedWritesRefusedAfterOtherChange()
{
    QFETCH(QString, change);
    QFETCH(Write, write);
    QFETCH(Outcome, outcome);
    const QString db = rowDatabase();
    auto desk = deskWithThree(db);
    QVERIFY(desk);
    const QVector<Kundensatz> rows = load(*desk);
    QCOMPARE(rows.size(), 3);

    if (change.isEmpty()) {
        auto other = open(uri(db));
        QVERIFY(other);
        const QVector<Kundensatz> theirs = load(*other);
        Kundensatz k = theirs[1];
        k.Bemerkung = QStringLiteral("anders");
        QCOMPARE(other->update({theirs[1]}, k, kunden::flagOf(kunden::Bemerkung)).outcome,
                 Outcome::Done);
        QCOMPARE(k.rowVersion, 2);
    } else {
        QVERIFY2(m_server.exec(db, change), qPrintable(m_server.error()));
    }
    const QString before = sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID"));

    Kundensatz mine = rows[1];
    mine.Vorname = QStringLiteral("Neu");
    mine.Nachname = QStringLiteral("nicht geschrieben");
    store::Result got;
    switch (write) {
    case Write::Update:
        got = desk->update({rows[1]}, mine, kunden::flagOf(kunden::Vorname));
        break;
    case Write::Remove:
        got = desk->remove({rows[1]});
        break;
    case Write::StillHeld:
        got = desk->stillHeld({rows[1]});
        break;
    }
    QCOMPARE(got.outcome, outcome);
    const QString after = sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID"));
    if (outcome != Outcome::Done || write == Write::StillHeld) {
        QCOMPARE(after, before);
        return;
    }
    if (write == Write::Remove) {
        QCOMPARE(sql(db, QStringLiteral("SELECT count(*) FROM Kunden WHERE ID = 2")),
                 QStringLiteral("0"));
        return;
    }
    // Only the column given was written; the version went up by one.
    QCOMPARE(sql(db, QStringLiteral("SELECT Vorname, Nachname, Version FROM Kunden WHERE ID = 2")),
             QStringLiteral("Neu|Berg|2"));
    QCOMPARE(mine.rowVersion, 2);
}

void TestServer::refusedWriteKeepsRowAndTellsInGerman()
{
    const QString db = freshDatabase();
    auto desk = deskWithThree(db);
    QVERIFY(desk);
    const QVector<Kundensatz> rows = load(*desk);
    Kundensatz k = rows[0];
    k.Anrede = QStringLiteral("Elf Zeichen");
    const store::Result refused = desk->update({rows[0]}, k, kunden::flagOf(kunden::Anrede));
    QCOMPARE(refused.outcome, Outcome::Failed);
    QCOMPARE(refused.error.code, QStringLiteral("23514"));
    QCOMPARE(refused.error.numberText(), QStringLiteral("23514"));
    QCOMPARE(refused.error.description,
             QStringLiteral("Ein Wert verletzt eine Regel der Tabelle Kunden."));
    QCOMPARE(fullLines(load(*desk)), fullLines(rows));

    // A copy of rows with an ID taken twice writes none of them.
    const QString empty = freshDatabase();
    auto other = open(uri(empty));
    QVERIFY(other);
    QVector<Kundensatz> twice = threeCustomers();
    twice[2].ID = 2;
    const store::Result copied = other->insertAll(twice);
    QCOMPARE(copied.outcome, Outcome::Failed);
    QCOMPARE(copied.error.code, QStringLiteral("23505"));
    QCOMPARE(sql(empty, QStringLiteral("SELECT count(*) FROM Kunden")), QStringLiteral("0"));
}

enum class Action
{
    SetVon,
    Remove,
    Insert
};
Q_DECLARE_METATYPE(Action)

void TestServer::recruiterRulesUnderConcurrentChange_data()
{
    QTest::addColumn<QString>("change"); // what another program did since the desk read
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("von");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("new recruiter for one another desk gave a recruit")
        << "UPDATE Kunden SET Von = 2 WHERE ID = 3" << Action::SetVon << 2 << 1
        << Outcome::HasRecruits;
    QTest::newRow("two desks closing a circle") << "UPDATE Kunden SET Von = 2 WHERE ID = 1"
                                                << Action::SetVon << 2 << 1 << Outcome::HasRecruits;
    QTest::newRow("self recruit") << "SELECT 1" << Action::SetVon << 2 << 2 << Outcome::SelfRecruit;
    QTest::newRow("new recruiter, no recruits")
        << "UPDATE Kunden SET Von = 1 WHERE ID = 3" << Action::SetVon << 2 << 3 << Outcome::Done;
    QTest::newRow("delete of one another desk gave a recruit")
        << "INSERT INTO Kunden (ID, Vorname, Von) VALUES (4, 'Dora', 2)" << Action::Remove << 2 << 0
        << Outcome::HasRecruits;
    QTest::newRow("delete without recruits")
        << "SELECT 1" << Action::Remove << 2 << 0 << Outcome::Done;
    QTest::newRow("insert whose recruiter leads back to the new ID")
        << "UPDATE Kunden SET Von = 4 WHERE ID = 3" << Action::Insert << 0 << 3
        << Outcome::LeadsBack;
    QTest::newRow("insert after another desk's insert, leading back")
        << "INSERT INTO Kunden (ID, Vorname, Von) VALUES (4, 'Dora', 5)" << Action::Insert << 0 << 4
        << Outcome::LeadsBack;
    QTest::newRow("insert with a recruiter leading elsewhere")
        << "UPDATE Kunden SET Von = 1 WHERE ID = 3" << Action::Insert << 0 << 3 << Outcome::Done;
}

void TestServer::recruiterRulesUnderConcurrentChange()
{
    QFETCH(QString, change);
    QFETCH(Action, action);
    QFETCH(int, id);
    QFETCH(int, von);
    QFETCH(Outcome, outcome);
    const QString db = rowDatabase();
    auto desk = deskWithThree(db);
    QVERIFY(desk);
    const QVector<Kundensatz> rows = load(*desk);
    QVERIFY2(m_server.exec(db, change), qPrintable(m_server.error()));
    const QString before = sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID"));

    store::Result got{Outcome::Failed, {}, {}};
    switch (action) {
    case Action::SetVon: {
        Kundensatz k = rows[id - 1];
        k.Von = von;
        got = desk->update({rows[id - 1]}, k, kunden::flagOf(kunden::Von));
        break;
    }
    case Action::Remove:
        got = desk->remove({rows[id - 1]});
        break;
    case Action::Insert: {
        Kundensatz k = customer(0, QStringLiteral("Neu"), QStringLiteral("Kunde"), von);
        got = desk->insert(k);
        break;
    }
    }
    QCOMPARE(got.outcome, outcome);
    if (outcome != Outcome::Done)
        QCOMPARE(sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID")), before);
}

void TestServer::deskWritesBesideMaintenanceAndScripts()
{
    const QString db = freshDatabase();
    auto desk = deskWithThree(db);
    QVERIFY(desk);
    const QVector<Kundensatz> rows = load(*desk);
    // Every row written notes whether its transaction held the writers' lock.
    QVERIFY2(m_server.exec(db, QStringLiteral(R"(
        CREATE TABLE probe (n serial, op text, advisory boolean);
        CREATE FUNCTION probe_lock() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
          INSERT INTO probe (op, advisory) SELECT TG_OP, EXISTS (
            SELECT 1 FROM pg_locks WHERE pid = pg_backend_pid() AND granted
              AND locktype = 'advisory' AND objsubid = 1
              AND ((classid::int8 << 32) | objid::int8) = %1);
          RETURN NULL;
        END $$;
        CREATE TRIGGER probe AFTER INSERT OR UPDATE OR DELETE ON Kunden
          FOR EACH ROW EXECUTE FUNCTION probe_lock();
    )")
                                   .arg(server::WriterLockKey)),
             qPrintable(m_server.error()));

    // VACUUM and ANALYZE hold SHARE UPDATE EXCLUSIVE while they run; the
    // script's transaction has changed a row and goes on.
    RawConnection maintenance(uri(db));
    RawConnection script(uri(db));
    QCOMPARE(maintenance.exec("BEGIN; LOCK TABLE Kunden IN SHARE UPDATE EXCLUSIVE MODE"),
             QString());
    QCOMPARE(script.exec("BEGIN; UPDATE Kunden SET Bemerkung = 'Skript' WHERE ID = 3"), QString());
    Kundensatz added = customer(0, QStringLiteral("Neu"), QStringLiteral("Kunde"), 1);
    QCOMPARE(desk->insert(added).outcome, Outcome::Done);
    Kundensatz changed = rows[0];
    changed.Nachname = QStringLiteral("Geändert");
    QCOMPARE(desk->update({rows[0]}, changed, kunden::flagOf(kunden::Nachname)).outcome,
             Outcome::Done);
    QCOMPARE(desk->remove({rows[1]}).outcome, Outcome::Done);
    QCOMPARE(maintenance.exec("COMMIT"), QString());
    QCOMPARE(script.exec("COMMIT"), QString());
    QCOMPARE(maintenance.exec("VACUUM ANALYZE Kunden"), QString());

    QCOMPARE(sql(db, QStringLiteral("SELECT op, advisory FROM probe ORDER BY n")),
             QStringLiteral("UPDATE|f\nINSERT|t\nUPDATE|t\nDELETE|t"));
    QCOMPARE(sql(db, QStringLiteral("SELECT ID, Nachname, Bemerkung, Von FROM Kunden ORDER BY ID")),
             QStringLiteral("1|Geändert||0\n3|Christ|Skript|0\n4|Kunde||1"));
}

void TestServer::triggerRefusesBrokenTree_data()
{
    QTest::addColumn<QString>("before"); // links made before, within the rules
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("state"); // empty: written
    const QString himself = QStringLiteral("23R01");
    const QString leadsBack = QStringLiteral("23R02");
    const QString hasRecruits = QStringLiteral("23R03");
    const QString twoByOne = QStringLiteral("UPDATE Kunden SET Von = 1 WHERE ID = 2");
    QTest::newRow("self-recruit, new row")
        << QString() << "INSERT INTO Kunden (ID, Vorname, Von) VALUES (4, 'Dora', 4)" << himself;
    QTest::newRow("self-recruit") << QString() << "UPDATE Kunden SET Von = 2 WHERE ID = 2"
                                  << himself;
    QTest::newRow("circle of two, new row")
        << "UPDATE Kunden SET Von = 4 WHERE ID = 1"
        << "INSERT INTO Kunden (ID, Vorname, Von) VALUES (4, 'Dora', 1)" << leadsBack;
    QTest::newRow("circle of three, new row")
        << "UPDATE Kunden SET Von = 4 WHERE ID = 1; UPDATE Kunden SET Von = 1 WHERE ID = 2"
        << "INSERT INTO Kunden (ID, Vorname, Von) VALUES (4, 'Dora', 2)" << leadsBack;
    QTest::newRow("circle of two in one insert")
        << QString()
        << "INSERT INTO Kunden (ID, Vorname, Von) VALUES (4, 'Dora', 5), (5, 'Emil', 4)"
        << leadsBack;
    QTest::newRow("circle by a new ID")
        << "UPDATE Kunden SET Von = 4 WHERE ID = 1"
        << "UPDATE Kunden SET ID = 4, Von = 1 WHERE ID = 3" << leadsBack;
    QTest::newRow("circle of two")
        << twoByOne << "UPDATE Kunden SET Von = 2 WHERE ID = 1" << hasRecruits;
    QTest::newRow("circle of three")
        << twoByOne + QStringLiteral("; UPDATE Kunden SET Von = 2 WHERE ID = 3")
        << "UPDATE Kunden SET Von = 3 WHERE ID = 1" << hasRecruits;
    QTest::newRow("circle of two in one update")
        << QString() << "UPDATE Kunden SET Von = 3 - ID WHERE ID IN (1, 2)" << hasRecruits;
    QTest::newRow("new recruiter for one with recruits")
        << twoByOne << "UPDATE Kunden SET Von = 3 WHERE ID = 1" << hasRecruits;
    QTest::newRow("recruiter taken from one with recruits")
        << "UPDATE Kunden SET Von = 3 WHERE ID = 1; " + twoByOne
        << "UPDATE Kunden SET Von = 0 WHERE ID = 1" << hasRecruits;
    QTest::newRow("new recruiter at the end of a chain")
        << twoByOne << "UPDATE Kunden SET Von = 2 WHERE ID = 3" << QString();
    QTest::newRow("recruiter taken from one without recruits")
        << twoByOne << "UPDATE Kunden SET Von = 0 WHERE ID = 2" << QString();
    QTest::newRow("new row below a chain")
        << twoByOne << "INSERT INTO Kunden (ID, Vorname, Von) VALUES (4, 'Dora', 2)" << QString();
}

// What another program writes past the desks.
void TestServer::triggerRefusesBrokenTree()
{
    QFETCH(QString, before);
    QFETCH(QString, statement);
    QFETCH(QString, state);
    const QString db = rowDatabase();
    QVERIFY2(m_server.exec(db, QStringLiteral("INSERT INTO Kunden (ID, Vorname) VALUES "
                                              "(1, 'Anna'), (2, 'Bernd'), (3, 'Carla')")),
             qPrintable(m_server.error()));
    if (!before.isEmpty())
        QVERIFY2(m_server.exec(db, before), qPrintable(m_server.error()));
    const QString stored = sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID"));
    RawConnection script(uri(db));
    QCOMPARE(script.exec(statement), state);
    if (state.isEmpty())
        return;
    QCOMPARE(script.message, state == QLatin1String("23R01") ? messages::text::selfRecruit()
                                                             : messages::text::cannotReassign());
    QCOMPARE(sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID")), stored);
}

// Two scripts each write one half of a circle at the same time: the second
// one's check waits for the first one's transaction and sees its change.
void TestServer::halvesOfACircleCheckedInTurn()
{
    const QString db = freshDatabase();
    QVERIFY2(m_server.exec(db, QStringLiteral("INSERT INTO Kunden (ID, Vorname) VALUES "
                                              "(1, 'Anna'), (2, 'Bernd'), (3, 'Carla')")),
             qPrintable(m_server.error()));
    RawConnection first(uri(db));
    RawConnection second(uri(db));
    QCOMPARE(first.exec("BEGIN; UPDATE Kunden SET Von = 2 WHERE ID = 1"), QString());
    QVERIFY(PQsendQuery(second.conn, "UPDATE Kunden SET Von = 1 WHERE ID = 2"));
    QTRY_COMPARE_WITH_TIMEOUT(sql(db, QStringLiteral("SELECT count(*) FROM pg_locks WHERE "
                                                     "locktype = 'advisory' AND NOT granted")),
                              QStringLiteral("1"), 20000);
    QCOMPARE(first.exec("COMMIT"), QString());
    QString state;
    while (PGresult* r = PQgetResult(second.conn)) {
        if (const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE))
            state = QString::fromLatin1(code);
        PQclear(r);
    }
    QCOMPARE(state, QStringLiteral("23R03"));
    QCOMPARE(sql(db, QStringLiteral("SELECT ID, Von FROM Kunden ORDER BY ID")),
             QStringLiteral("1|2\n2|0\n3|0"));
}

void TestServer::oldBrokenTreeKeptAsItIs()
{
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    // As an old file may hold them: a circle of two, one who recruited
    // himself, and a recruit of the circle.
    QVector<Kundensatz> old = threeCustomers();
    old[0].Von = 2;
    old[1].Von = 1;
    old[2].Von = 3;
    old << customer(4, QStringLiteral("Dora"), QStringLiteral("Dorn"), 1);
    QCOMPARE(desk->insertAll(old).outcome, Outcome::Done);
    const QVector<Kundensatz> rows = load(*desk);
    QCOMPARE(fullLines(rows), fullLines(old));

    // Changes that leave the links as they are go through, the desk's
    // (which writes Von as it was) and a script's.
    Kundensatz changed = rows[0];
    changed.Nachname = QStringLiteral("Neu");
    QCOMPARE(desk->update({rows[0]}, changed,
                          kunden::flagOf(kunden::Nachname) | kunden::flagOf(kunden::Von))
                 .outcome,
             Outcome::Done);
    RawConnection script(uri(db));
    QCOMPARE(script.exec("UPDATE Kunden SET Bemerkung = 'Skript', Von = Von, Active = 0"),
             QString());
    // A link of the circle is still not changed; the one who recruited
    // only himself may be mended.
    QCOMPARE(script.exec("UPDATE Kunden SET Von = 0 WHERE ID = 1"), QStringLiteral("23R03"));
    QCOMPARE(script.exec("UPDATE Kunden SET Von = 0 WHERE ID = 3"), QString());
    QCOMPARE(sql(db, QStringLiteral("SELECT ID, Nachname, Bemerkung, Von FROM Kunden ORDER BY ID")),
             QStringLiteral("1|Neu|Skript|2\n2|Berg|Skript|1\n3|Christ|Skript|0\n4|Dorn|Skript|1"));
    // Deleting all links mends the circle.
    QCOMPARE(desk->clearAllLinks().outcome, Outcome::Done);
    QCOMPARE(sql(db, QStringLiteral("SELECT count(*) FROM Kunden WHERE Von <> 0")),
             QStringLiteral("0"));
}

void TestServer::triggerRefusalIsTheRuleOutcome_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("id");     // 0: a new customer
    QTest::addColumn<double>("von"); // the Von slipped past the desk's check
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("new customer recruiting himself")
        << QString() << 0 << 4.0 << Outcome::SelfRecruit;
    QTest::newRow("new customer's recruiters leading back")
        << "UPDATE Kunden SET Von = 4 WHERE ID = 1" << 0 << 1.0 << Outcome::LeadsBack;
    QTest::newRow("new recruiter for one with recruits")
        << "UPDATE Kunden SET Von = 1 WHERE ID = 2" << 1 << 3.0 << Outcome::HasRecruits;
}

// The desk checks the rules itself before it writes; when the server's
// trigger refuses all the same, the desk gets the rule's outcome. A test
// trigger that runs first slips a Von past the desk's check: it takes the
// price as Von.
void TestServer::triggerRefusalIsTheRuleOutcome()
{
    QFETCH(QString, before);
    QFETCH(int, id);
    QFETCH(double, von);
    QFETCH(Outcome, outcome);
    const QString db = rowDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    // After a bulk load on the same connection the trigger checks again.
    QCOMPARE(desk->insertAll(threeCustomers()).outcome, Outcome::Done);
    const QVector<Kundensatz> rows = load(*desk);
    QVERIFY2(m_server.exec(db, QStringLiteral(R"(
        SET client_min_messages = warning;
        CREATE OR REPLACE FUNCTION slip_von() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
          IF NEW.Bemerkung = 'untergeschoben' THEN
            NEW.Von := NEW.Preis::int;
          END IF;
          RETURN NEW;
        END $$;
        DROP TRIGGER IF EXISTS kunden_a_slip ON Kunden;
        CREATE TRIGGER kunden_a_slip BEFORE INSERT OR UPDATE ON Kunden
          FOR EACH ROW EXECUTE FUNCTION slip_von();
    )")),
             qPrintable(m_server.error()));
    if (!before.isEmpty())
        QVERIFY2(m_server.exec(db, before), qPrintable(m_server.error()));
    const QString stored = sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID"));

    Kundensatz k =
        id == 0 ? customer(0, QStringLiteral("Neu"), QStringLiteral("Kunde")) : rows[id - 1];
    k.Bemerkung = QStringLiteral("untergeschoben");
    k.Preis = von;
    const store::Result got =
        id == 0 ? desk->insert(k)
                : desk->update({rows[id - 1]}, k,
                               kunden::flagOf(kunden::Bemerkung) | kunden::flagOf(kunden::Preis));
    QCOMPARE(got.outcome, outcome);
    QCOMPARE(sql(db, QStringLiteral("SELECT * FROM Kunden ORDER BY ID")), stored);
}

void TestServer::bulkOperationsCoverEveryRow()
{
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    QVector<Kundensatz> rows = threeCustomers();
    rows[1].Von = 1;
    QCOMPARE(desk->insertAll(rows).outcome, Outcome::Done);
    QCOMPARE(desk->insertAll(rows).outcome, Outcome::NotEmpty);
    QVERIFY(load(*desk).size() == 3);
    // Rows this desk has not read yet.
    QVERIFY(m_server.exec(db, QStringLiteral("INSERT INTO Kunden (ID, Von) VALUES (10, 1), "
                                             "(11, 10)")));
    QCOMPARE(desk->clearAllLinks().outcome, Outcome::Done);
    QCOMPARE(sql(db, QStringLiteral("SELECT count(*) FROM Kunden WHERE Von <> 0")),
             QStringLiteral("0"));
    QCOMPARE(sql(db, QStringLiteral("SELECT count(*) FROM Kunden")), QStringLiteral("5"));
    QVERIFY(m_server.exec(db, QStringLiteral("INSERT INTO Kunden (ID) VALUES (12)")));
    QCOMPARE(desk->deleteAll().outcome, Outcome::Done);
    QCOMPARE(sql(db, QStringLiteral("SELECT count(*) FROM Kunden")), QStringLiteral("0"));
    QCOMPARE(desk->insertAll(rows).outcome, Outcome::Done);
    QCOMPARE(fullLines(load(*desk)), fullLines(rows));
}

void TestServer::bulkOperationLocksOutOtherWriters()
{
    const QString db = freshDatabase();
    auto desk = deskWithThree(db);
    QVERIFY(desk);
    RawConnection other(uri(db));
    QCOMPARE(other.exec("SET lock_timeout = '10ms'"), QString());
    QStringList seen;
    store::setBulkStepHook([&](store::BulkStep step) {
        if (step != store::BulkStep::BeforeCommit)
            return;
        // Another desk's write waits for the lock; reading goes on.
        seen << other.exec("INSERT INTO Kunden (ID) VALUES (99)")
             << other.exec("UPDATE Kunden SET Von = 3 WHERE ID = 1")
             << other.exec("SELECT * FROM Kunden");
    });
    const Outcome deleted = desk->deleteAll().outcome;
    const QStringList afterDelete = seen;
    seen.clear();
    QCOMPARE(desk->insertAll(threeCustomers()).outcome, Outcome::Done);
    const Outcome cleared = desk->clearAllLinks().outcome;
    store::setBulkStepHook(nullptr);
    QCOMPARE(deleted, Outcome::Done);
    QCOMPARE(cleared, Outcome::Done);
    const QStringList lockedOut{QStringLiteral("55P03"), QStringLiteral("55P03"), QString()};
    QCOMPARE(afterDelete, lockedOut);
    QCOMPARE(seen, lockedOut);
}

void TestServer::outsideChangesSeenOwnNot()
{
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    auto other = open(uri(db));
    QVERIFY(desk && other);
    int calls = 0;
    desk->setOutsideChangeCallback([&calls] { ++calls; });
    QVector<Kundensatz> many;
    for (qint32 id = 1; id <= 150; ++id)
        many << customer(id, QStringLiteral("V%1").arg(id), QStringLiteral("N"));
    QCOMPARE(other->insertAll(many).outcome, Outcome::Done);
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 1000);
    QVERIFY(desk->takeOutsideChanges().whole); // more rows than are named one by one

    // The desk's own change is not reported back to it; the other's is.
    const QVector<Kundensatz> rows = load(*desk);
    Kundensatz k = rows[0];
    k.Vorname = QStringLiteral("Eigen");
    QCOMPARE(desk->update({rows[0]}, k, kunden::flagOf(kunden::Vorname)).outcome, Outcome::Done);
    const QVector<Kundensatz> theirs = load(*other);
    Kundensatz t = theirs[4];
    t.Vorname = QStringLiteral("Fremd");
    calls = 0;
    QCOMPARE(other->update({theirs[4]}, t, kunden::flagOf(kunden::Vorname)).outcome, Outcome::Done);
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 1000);
    store::OutsideChanges changes = desk->takeOutsideChanges();
    QCOMPARE(changes.ids, QVector<qint32>{5});
    QVERIFY(!changes.whole);
    QVERIFY(desk->takeOutsideChanges().isEmpty());
    // The desk reads the rows it was told of as they are now.
    QVector<Kundensatz> fetched;
    QVERIFY(desk->fetch({999, 5, 1}, fetched));
    QCOMPARE(fetched.size(), 2);
    QCOMPARE(fetched[0].Vorname, QStringLiteral("Eigen"));
    QCOMPARE(fullLine(fetched[1]), fullLine(t));
    QCOMPARE(fetched[1].rowVersion, 2);
    QVERIFY(desk->fetch({}, fetched) && fetched.isEmpty());
    QVector<qint32> seenByOther;
    QTRY_VERIFY_WITH_TIMEOUT(
        (seenByOther += other->takeOutsideChanges().ids, seenByOther == QVector<qint32>{1}), 1000);

    // psql's writes come through the table's triggers.
    const struct
    {
        const char* sql;
        QVector<qint32> ids;
        bool whole;
    } writes[] = {
        {"INSERT INTO Kunden (ID) VALUES (200)", {200}, false},
        {"UPDATE Kunden SET ID = 201 WHERE ID = 200", {200, 201}, false},
        {"DELETE FROM Kunden WHERE ID IN (7, 9)", {7, 9}, false},
        {"UPDATE Kunden SET Bemerkung = 'alle'", {}, true},
        {"TRUNCATE Kunden", {}, true},
    };
    for (const auto& w : writes) {
        calls = 0;
        QVERIFY2(m_server.psql(db, QString::fromUtf8(w.sql)), qPrintable(m_server.error()));
        QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 1000);
        changes = desk->takeOutsideChanges();
        QCOMPARE(changes.whole, w.whole);
        QCOMPARE(changes.ids, w.ids);
    }
}

// The texts of the rows a desk fetches live in the copy for as long as the
// rows do: each is a string of its own, not a part of a large block that
// would stay for one of them, and a text the other desk left as it was
// keeps the copy's string.
void TestServer::changedRowsKeepNoTextBlockAlive()
{
    const QString db = freshDatabase();
    auto other = deskWithThree(db);
    QVERIFY(other);
    int calls = 0;
    {
        auto desk = open(uri(db));
        QVERIFY(desk);
        QVERIFY(store::repository().open(std::move(desk)));
    }
    QObject listener;
    connect(&store::repository(), &store::CustomerRepository::outsideChangesWaiting, &listener,
            [&calls] { ++calls; });
    const QString vornameBefore = store::repository().records()[1].Vorname;

    QVERIFY2(m_server.psql(db, QStringLiteral("UPDATE Kunden SET Bemerkung = 'neu', "
                                              "Nachname = 'Anders' WHERE ID IN (1, 2)")),
             qPrintable(m_server.error()));
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 1000);
    QVERIFY(store::repository().takeOutsideChanges());
    const Kundensatz& changed = store::repository().records()[1];
    QCOMPARE(changed.Nachname, QStringLiteral("Anders"));
    QCOMPARE(changed.Bemerkung, QStringLiteral("neu"));
    for (const QString* text : {&changed.Nachname, &changed.Bemerkung})
        QVERIFY2(text->capacity() < 100, qPrintable(QString::number(text->capacity())));
    QCOMPARE(changed.Vorname.constData(), vornameBefore.constData());
    QCOMPARE(store::repository().records()[2].Nachname, QStringLiteral("Christ"));
}

void TestServer::lostConnectionFailsThenReconnects()
{
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    desk->setReconnectInterval(20);
    int calls = 0;
    desk->setOutsideChangeCallback([&calls] { ++calls; });
    QCOMPARE(desk->insertAll(threeCustomers()).outcome, Outcome::Done);
    const QVector<Kundensatz> rows = load(*desk);

    QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
    Kundensatz k = rows[1];
    k.Vorname = QStringLiteral("Neu");
    const store::Result written = desk->update({rows[1]}, k, kunden::flagOf(kunden::Vorname));
    QCOMPARE(written.outcome, Outcome::Failed);
    const QString lost = QStringLiteral("Die Verbindung zum Server %1 ist unterbrochen: ")
                             .arg(server::displayName(uri(db)));
    QVERIFY2(written.error.description.startsWith(lost), qPrintable(written.error.description));
    QVERIFY(!written.error.code.isEmpty());
    QVERIFY(!desk->isConnected());
    QVector<Kundensatz> none;
    store::LoadDetail detail;
    const store::Result loaded = desk->loadAll(none, detail);
    QVERIFY(!loaded);
    QVERIFY2(loaded.error.description.startsWith(lost), qPrintable(loaded.error.description));

    // Back without anything done at the desk.
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QTRY_VERIFY_WITH_TIMEOUT(desk->isConnected(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 1000);
    QVERIFY(desk->takeOutsideChanges().checkVersions); // changes may have been missed
    QCOMPARE(fullLines(load(*desk)), fullLines(rows));
    QCOMPARE(desk->update({rows[1]}, k, kunden::flagOf(kunden::Vorname)).outcome, Outcome::Done);

    // Changes are seen again on the new connection.
    calls = 0;
    QVERIFY(m_server.exec(db, QStringLiteral("DELETE FROM Kunden WHERE ID = 3")));
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 1000);
    QCOMPARE(desk->takeOutsideChanges().ids, QVector<qint32>{3});
}

void TestServer::nextOperationReconnects()
{
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    desk->setReconnectInterval(60000);
    QCOMPARE(desk->insertAll(threeCustomers()).outcome, Outcome::Done);
    QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // The first operation finds the connection gone, makes it anew and runs.
    Kundensatz k = customer(0, QStringLiteral("Neu"), QStringLiteral("Kunde"));
    QCOMPARE(desk->insert(k).outcome, Outcome::Done);
    QCOMPARE(k.ID, 4);
    QVERIFY(desk->takeOutsideChanges().checkVersions);
    QCOMPARE(load(*desk).size(), 4);
}

void TestServer::interruptedBulkWriteLeavesEverything()
{
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    desk->setReconnectInterval(60000);
    QCOMPARE(desk->insertAll(threeCustomers()).outcome, Outcome::Done);
    bool stopped = false;
    store::setBulkStepHook([&](store::BulkStep step) {
        if (step == store::BulkStep::BeforeCommit)
            stopped = m_server.stop();
    });
    const store::Result deleted = desk->deleteAll();
    store::setBulkStepHook(nullptr);
    QVERIFY(stopped);
    QCOMPARE(deleted.outcome, Outcome::Failed);
    QVERIFY2(deleted.error.description.startsWith(QStringLiteral("Die Verbindung zum Server ")),
             qPrintable(deleted.error.description));
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QCOMPARE(fullLines(load(*desk)), fullLines(threeCustomers()));
}

void TestServer::unansweredOrCancelledStatementEnds_data()
{
    QTest::addColumn<bool>("bulk");   // deleteAll, else insert
    QTest::addColumn<bool>("stop");   // the desk's server process stops (before COMMIT when bulk)
    QTest::addColumn<bool>("cancel"); // the user cancels the COMMIT
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("reason"); // empty: done
    QTest::newRow("stopped server, no answer") << false << true << false << "08006"
                                               << "nicht rechtzeitig geantwortet";
    // The server may have committed: saying "nothing saved" could be wrong.
    QTest::newRow("stopped server, COMMIT cancelled") << true << true << true << "08007"
                                                      << "nicht bekannt";
    QTest::newRow("COMMIT cancelled, the server finished it") << true << false << true << ""
                                                              << "";
}

void TestServer::unansweredOrCancelledStatementEnds()
{
    QFETCH(bool, bulk);
    QFETCH(bool, stop);
    QFETCH(bool, cancel);
    QFETCH(QString, code);
    QFETCH(QString, reason);
    const QString db = freshDatabase();
    auto desk = open(uri(db));
    QVERIFY(desk);
    desk->setReconnectInterval(60000);
    QCOMPARE(desk->insertAll(threeCustomers()).outcome, Outcome::Done);

    // The desk's connection is the database's newest.
    const qint64 pid = sql(db, "SELECT pid FROM pg_stat_activity WHERE datname = "
                               "current_database() AND pid <> pg_backend_pid() AND "
                               "backend_type = 'client backend' ORDER BY backend_start DESC "
                               "LIMIT 1")
                           .toLongLong();
    QVERIFY(pid > 0);
    server::pg::setAnswerDeadline(100);
    server::pg::setCancelGrace(100);
    CancellingWaiter cancelling;
    bool stopped = false;
    const auto restore = qScopeGuard([&] {
        store::setBulkStepHook(nullptr);
        if (cancelling.polling)
            server::pg::installWaiter(cancelling.polling);
        if (stopped)
            ::kill(pid_t(pid), SIGCONT);
        server::pg::setAnswerDeadline(30000);
        server::pg::setCancelGrace(2000);
    });
    const auto interrupt = [&] {
        if (stop)
            stopped = ::kill(pid_t(pid), SIGSTOP) == 0;
        if (cancel)
            cancelling.polling = server::pg::installWaiter(&cancelling);
    };
    store::Result written;
    if (bulk) {
        store::setBulkStepHook([&](store::BulkStep step) {
            if (step == store::BulkStep::BeforeCommit)
                interrupt();
        });
        written = desk->deleteAll();
    } else {
        interrupt();
        Kundensatz added = customer(0, QStringLiteral("Neu"), QStringLiteral("Kunde"));
        written = desk->insert(added);
    }
    QCOMPARE(stopped, stop);
    if (reason.isEmpty()) {
        QCOMPARE(written.outcome, Outcome::Done);
        QCOMPARE(sql(db, "SELECT count(*) FROM Kunden"), QString("0"));
        return;
    }
    QCOMPARE(written.outcome, Outcome::Failed);
    QCOMPARE(written.error.code, code);
    QVERIFY2(written.error.description.startsWith(QStringLiteral("Die Verbindung zum Server ")) &&
                 written.error.description.contains(reason),
             qPrintable(written.error.description));
    QVERIFY(!desk->isConnected());
    // The server goes on; the desk reads what it holds on a new connection,
    // which the user does not cancel.
    if (cancelling.polling)
        server::pg::installWaiter(std::exchange(cancelling.polling, nullptr));
    QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
    stopped = false;
    server::pg::setAnswerDeadline(30000);
    const QVector<Kundensatz> rows = load(*desk);
    QVERIFY(desk->isConnected());
    if (!bulk)
        QCOMPARE(rows.size(), 3);
}

void TestServer::openRefusals_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("reason"); // empty: opens
    QTest::addColumn<bool>("whole");     // else the reason's start

    const QString good = freshDatabase();
    const QString shown = server::displayName(uri(good));
    const QString passwordPlaces =
        QStringLiteral("~/.pgpass, die Servicedatei oder die Umgebungsvariable PGPASSWORD");
    const QString kasse = m_server.uri(good, PgServer::passwordRole());

    QTest::newRow("password from the pgpass file") << kasse << QStringList() << QString() << true;
    QTest::newRow("several hosts, the first one away")
        << QStringLiteral("postgresql:///%1?host=/nonexistent,%2&port=%3,%3&user=%4")
               .arg(good, m_server.socketFolder())
               .arg(m_server.port())
               .arg(PgServer::superuser())
        << QStringList() << QString() << true;
    QString wrongPort = uri(good);
    wrongPort.replace(QStringLiteral("port=%1").arg(m_server.port()),
                      QStringLiteral("port=%1").arg(m_server.port() + 1));
    QTest::newRow("wrong port") << wrongPort << QStringList()
                                << QStringLiteral("Der Server %1 ist nicht erreichbar: ").arg(shown)
                                << false;
    QTest::newRow("wrong password")
        << kasse << QStringList{QStringLiteral("PGPASSWORD=falsch")}
        << QStringLiteral("Der Server %1 hat die Anmeldung abgelehnt: Benutzername oder Passwort "
                          "stimmen nicht (")
               .arg(shown)
        << false;
    QTest::newRow("no password")
        << kasse << QStringList{QStringLiteral("PGPASSFILE=/nonexistent/pgpass")}
        << QStringLiteral("Der Server %1 verlangt ein Passwort, aber es ist keines hinterlegt. "
                          "Das Passwort gehört in %2.")
               .arg(shown, passwordPlaces)
        << true;
    const QString inUri = QStringLiteral("Die Serveradresse enthält ein Passwort. Das Passwort "
                                         "gehört nicht in die Adresse, sondern in %1.")
                              .arg(passwordPlaces);
    QTest::newRow("password in the URI")
        << QStringLiteral("postgresql://kasse:geheim@/%1?host=%2&port=%3")
               .arg(good, m_server.socketFolder())
               .arg(m_server.port())
        << QStringList() << inUri << true;
    QTest::newRow("password as a URI option")
        << kasse + QStringLiteral("&password=geheim") << QStringList() << inUri << true;
    const QString readOnly = freshDatabase();
    m_server.exec(readOnly, QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only "
                                           "= on")
                                .arg(readOnly));
    QTest::newRow("read-only session")
        << uri(readOnly) << QStringList()
        << QStringLiteral("Der Server %1 ist nicht erreichbar: Der Server nimmt nur Lesezugriffe "
                          "an (")
               .arg(server::displayName(uri(readOnly)))
        << false;
    QTest::newRow("unknown database")
        << uri(QStringLiteral("nirgends")) << QStringList()
        << QStringLiteral("Die Datenbank %1 gibt es auf dem Server nicht.")
               .arg(server::displayName(uri(QStringLiteral("nirgends"))))
        << true;

    const QString empty = freshDatabase(false);
    QTest::newRow("no table Kunden")
        << uri(empty) << QStringList()
        << QStringLiteral("In der Datenbank %1 gibt es keine Tabelle Kunden.")
               .arg(server::displayName(uri(empty)))
        << true;
    const QString foreign = freshDatabase(false);
    m_server.exec(foreign, QStringLiteral("CREATE TABLE Kunden (ID integer PRIMARY KEY, Name "
                                          "text, Am date, Von integer)"));
    QTest::newRow("foreign table")
        << uri(foreign) << QStringList()
        << QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlen die Spalten Active, "
                          "Anrede, Vorname, Nachname, KundenNummer, Preis, Bemerkung, Version.")
               .arg(server::displayName(uri(foreign)))
        << true;
    const QString noVersion = freshDatabase();
    m_server.exec(noVersion, QStringLiteral("ALTER TABLE Kunden DROP COLUMN Version CASCADE"));
    QTest::newRow("file's table without the row version")
        << uri(noVersion) << QStringList()
        << QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlt die Spalte Version. "
                          "Mit \"ravelon-db upgrade\" wird die Tabelle auf den aktuellen Stand "
                          "gebracht.")
               .arg(server::displayName(uri(noVersion)))
        << true;
    const QString textDate = freshDatabase();
    m_server.exec(textDate, QStringLiteral("ALTER TABLE Kunden ALTER COLUMN Am TYPE text"));
    QTest::newRow("date as text")
        << uri(textDate) << QStringList()
        << QStringLiteral("Die Spalte Am der Tabelle Kunden in der Datenbank %1 hat den Typ text "
                          "statt date.")
               .arg(server::displayName(uri(textDate)))
        << true;
    const QString silent = freshDatabase();
    m_server.exec(silent, QStringLiteral("DROP TRIGGER kunden_notify_update ON Kunden"));
    QTest::newRow("table that tells no changes")
        << uri(silent) << QStringList()
        << QStringLiteral("Der Tabelle Kunden in der Datenbank %1 fehlen die Trigger "
                          "kunden_notify_update; ohne sie sehen die Arbeitsplätze die Änderungen "
                          "der anderen nicht. Mit \"ravelon-db upgrade\" wird die Tabelle auf "
                          "den aktuellen Stand gebracht.")
               .arg(server::displayName(uri(silent)))
        << true;
}

void TestServer::openRefusals()
{
    QFETCH(QString, address);
    QFETCH(QStringList, environment);
    QFETCH(QString, reason);
    QFETCH(bool, whole);
    const ScopedEnv scoped(environment);
    store::OpenResult result;
    const std::unique_ptr<store::Backend> backend = server::openServer(address, result);
    QCOMPARE(result.path, server::displayName(address));
    if (reason.isEmpty()) {
        QVERIFY2(backend, qPrintable(result.reason));
        QCOMPARE(result.status, store::OpenStatus::Ok);
        return;
    }
    QVERIFY(!backend);
    QCOMPARE(result.status, store::OpenStatus::ServerFailed);
    if (whole)
        QCOMPARE(result.reason, reason);
    else
        QVERIFY2(result.reason.startsWith(reason) && result.reason.size() > reason.size() + 5,
                 qPrintable(result.reason));
    // Neither the password nor the whole address is ever shown.
    QVERIFY(!result.reason.contains(QLatin1String("geheim")));
    QVERIFY(!result.reason.contains(QLatin1String("falsch")));
    QVERIFY(!result.path.contains(QLatin1String("geheim")));
    QVERIFY(!result.reason.contains(QLatin1String("postgresql://")));
    // Nor the user: the server's texts have it left out.
    QVERIFY2(!result.reason.contains(QStringLiteral("\"%1\"").arg(PgServer::passwordRole())),
             qPrintable(result.reason));
}

void TestServer::openTellsUnreachableFromRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("sql"); // run first, as the superuser
    QTest::addColumn<bool>("unreachable");

    const QString good = freshDatabase();
    const QString kasse = m_server.uri(good, PgServer::passwordRole());
    QString wrongPort = uri(good);
    wrongPort.replace(QStringLiteral("port=%1").arg(m_server.port()),
                      QStringLiteral("port=%1").arg(m_server.port() + 1));
    QTest::newRow("no server on the port") << wrongPort << QStringList() << QString() << true;
    QTest::newRow("no such socket folder")
        << QStringLiteral("postgresql:///%1?host=/nonexistent/ravelon&port=1").arg(good)
        << QStringList() << QString() << true;
    QTest::newRow("too many connections")
        << kasse << QStringList() << QStringLiteral("ALTER ROLE kasse CONNECTION LIMIT 0") << true;
    QTest::newRow("wrong password")
        << kasse << QStringList{QStringLiteral("PGPASSWORD=falsch")} << QString() << false;
    QTest::newRow("no password") << kasse
                                 << QStringList{QStringLiteral("PGPASSFILE=/nonexistent/pgpass")}
                                 << QString() << false;
    QTest::newRow("unknown database")
        << uri(QStringLiteral("nirgends")) << QStringList() << QString() << false;
    QTest::newRow("no table Kunden")
        << uri(freshDatabase(false)) << QStringList() << QString() << false;
}

void TestServer::openTellsUnreachableFromRefused()
{
    QFETCH(QString, address);
    QFETCH(QStringList, environment);
    QFETCH(QString, sql);
    QFETCH(bool, unreachable);
    if (!sql.isEmpty())
        QVERIFY2(m_server.exec(QStringLiteral("postgres"), sql), qPrintable(m_server.error()));
    store::OpenResult result;
    {
        const ScopedEnv scoped(environment);
        QVERIFY(!server::openServer(address, result));
    }
    QVERIFY(m_server.exec(QStringLiteral("postgres"), "ALTER ROLE kasse CONNECTION LIMIT -1"));
    QCOMPARE(result.status, store::OpenStatus::ServerFailed);
    QVERIFY2(result.unreachable == unreachable, qPrintable(result.reason));
}

void TestServer::leastPrivilegeRole()
{
    const QString db = freshDatabase();
    // The role of one desk: it may read and write the rows of Kunden, read
    // and add to the payout ledger, and nothing else; it owns nothing.
    const QString grants = QStringLiteral(R"(
        DO $$ BEGIN
          IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'desk') THEN
            CREATE ROLE desk LOGIN;
          END IF;
        END $$;
        REVOKE ALL ON DATABASE %1 FROM PUBLIC;
        GRANT CONNECT ON DATABASE %1 TO desk;
        REVOKE ALL ON SCHEMA public FROM PUBLIC;
        GRANT USAGE ON SCHEMA public TO desk;
        GRANT SELECT, INSERT, UPDATE, DELETE ON Kunden TO desk;
        GRANT SELECT, INSERT ON Laeufe, Posten, Auszahlungen TO desk;
        GRANT SELECT, INSERT, UPDATE ON Vorgaben TO desk;
        GRANT SELECT, INSERT, UPDATE, DELETE ON Bankverbindungen TO desk;
        GRANT SELECT, INSERT ON Bankverbindungen_Verlauf, Ueberweisungsdateien TO desk;
    )")
                               .arg(db);
    QVERIFY2(m_server.exec(db, grants), qPrintable(m_server.error()));
    const QString address = m_server.uri(db, QStringLiteral("desk"));
    auto desk = open(address);
    QVERIFY(desk);
    // The engine's errors of every operation below, none expected.
    QString errors;
    const auto outcome = [&errors](const store::Result& result) {
        errors += result.error.description;
        return result.outcome;
    };
    QCOMPARE(outcome(desk->insertAll(threeCustomers())), Outcome::Done);
    QVector<Kundensatz> rows = load(*desk);
    QCOMPARE(rows.size(), 3);
    Kundensatz k = customer(0, QStringLiteral("Neu"), QStringLiteral("Kunde"), 1);
    QCOMPARE(outcome(desk->insert(k)), Outcome::Done);
    Kundensatz changed = rows[2];
    changed.Von = 2;
    QCOMPARE(outcome(desk->update({rows[2]}, changed, kunden::flagOf(kunden::Von))), Outcome::Done);
    QCOMPARE(outcome(desk->stillHeld({changed})), Outcome::Done);
    QCOMPARE(outcome(desk->remove({rows[0]})), Outcome::HasRecruits);
    QCOMPARE(outcome(desk->remove({k})), Outcome::Done);
    QCOMPARE(outcome(desk->clearAllLinks()), Outcome::Done);
    QCOMPARE(outcome(desk->deleteAll()), Outcome::Done);
    QVERIFY(load(*desk).isEmpty());
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    // What the role may not do.
    RawConnection raw(address);
    QCOMPARE(raw.exec("TRUNCATE Kunden"), QStringLiteral("42501"));
    QCOMPARE(raw.exec("CREATE TABLE andere (x integer)"), QStringLiteral("42501"));
    QCOMPARE(raw.exec("ALTER TABLE Kunden ADD COLUMN x integer"), QStringLiteral("42501"));
}

void TestServer::serverNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isServer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("host and database") << "postgresql://kasse.example/kunden?sslmode=verify-full"
                                       << true << "kasse.example/kunden";
    QTest::newRow("user and password left out")
        << "postgres://anna:geheim@db.example:5433/kunden" << true << "db.example/kunden";
    QTest::newRow("several hosts")
        << "postgresql://a.example:5432,b.example/kunden" << true << "a.example,b.example/kunden";
    QTest::newRow("socket folder")
        << "postgresql:///kunden?host=/run/postgresql" << true << "/run/postgresql/kunden";
    QTest::newRow("no host") << "postgresql:///kunden" << true << "localhost/kunden";
    QTest::newRow("unreadable, password left out")
        << "postgresql://anna:geheim@db.example/kunden?%zz" << true << "db.example/kunden";
    QTest::newRow("a file") << "/home/anna/Daten.mdb" << false << "";
}

void TestServer::serverNames()
{
    QFETCH(QString, text);
    QFETCH(bool, isServer);
    QFETCH(QString, shown);
    QCOMPARE(server::isServerUri(text), isServer);
    if (isServer)
        QCOMPARE(server::displayName(text), shown);
}

void TestServer::credentialsNeverShown_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason"); // empty: accepted
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("secrets"); // what neither reason nor name may hold

    const QString inUri = QStringLiteral("Die Serveradresse enthält ein Passwort. Das Passwort "
                                         "gehört nicht in die Adresse, sondern in ~/.pgpass, die "
                                         "Servicedatei oder die Umgebungsvariable PGPASSWORD.");
    const QString invalid =
        QStringLiteral("Die Serveradresse ist keine gültige Verbindungsangabe.");
    const QStringList secrets{"desk1", "Ge", "heim99"};
    QTest::newRow("password") << "postgresql://desk1:Geheim99@db.example/ravelon" << inUri
                              << "db.example/ravelon" << secrets;
    // The library reads desk1 as host, "Ge" as port and the rest as database.
    QTest::newRow("password with '/'") << "postgresql://desk1:Ge/heim99@127.0.0.1:38624/ravelon"
                                       << inUri << "127.0.0.1/ravelon" << secrets;
    QTest::newRow("password with '@' and ':'")
        << "postgresql://desk1:Ge@h:eim99@db.example:5433/ravelon?sslmode=verify-full" << inUri
        << "db.example/ravelon" << QStringList{"desk1", "Ge", "eim99"};
    QTest::newRow("password with '?'") << "postgresql://desk1:Ge?heim99@db.example/ravelon" << inUri
                                       << "db.example/ravelon" << secrets;
    QTest::newRow("password with '/' and '?'")
        << "postgresql://desk1:Ge/x?heim99@db.example/ravelon" << invalid
        << "(Adresse nicht lesbar)" << secrets;
    QTest::newRow("percent-encoded password") << "postgresql://desk1:Ge%2Fheim99@db.example/ravelon"
                                              << inUri << "db.example/ravelon" << secrets;
    QTest::newRow("password as an option")
        << "postgresql://db.example/ravelon?user=desk1&password=Geheim99" << inUri
        << "db.example/ravelon" << secrets;
    QTest::newRow("no password") << "postgresql://desk1@db.example:5433/ravelon" << QString()
                                 << "db.example/ravelon" << QStringList{"desk1"};
    QTest::newRow("user with '@' as an option")
        << "postgresql://[::1]:5433/ravelon?user=desk1@kasse" << QString() << "::1/ravelon"
        << QStringList{"desk1"};
}

void TestServer::credentialsNeverShown()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QFETCH(QStringList, secrets);
    server::pg::ConnectOptions options;
    const QString refusal = options.parse(address);
    QCOMPARE(refusal, reason);
    const QString name = server::displayName(address);
    QCOMPARE(name, shown);
    for (const QString& secret : secrets) {
        QVERIFY2(!name.contains(secret), qPrintable(secret));
        QVERIFY2(!refusal.contains(secret), qPrintable(secret));
    }
}

void TestServer::failuresInGerman_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("original"); // the library's or the server's text
    QTest::addColumn<QString>("german");

    QTest::newRow("refused")
        << ""
        << "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused Is "
           "the server running on that host and accepting TCP/IP connections?"
        << "Der Server nimmt keine Verbindung an: Entweder läuft er nicht, oder Rechnername oder "
           "Port der Adresse stimmen nicht (connection to server at \"10.0.0.5\", port 5432 "
           "failed: Connection refused Is the server running on that host and accepting TCP/IP "
           "connections?).";
    QTest::newRow("timeout") << "08006"
                             << "could not receive data from server: Connection timed out"
                             << "Der Server hat nicht rechtzeitig geantwortet (could not receive "
                                "data from server: Connection timed out).";
    QTest::newRow("authentication")
        << "28P01"
        << "password authentication failed for user \"desk1\""
        << "Benutzername oder Passwort stimmen nicht (password authentication failed for user "
           "\"…\").";
    QTest::newRow("authentication, German server")
        << "28P01"
        << "Passwort-Authentifizierung für Benutzer »desk1« fehlgeschlagen"
        << "Benutzername oder Passwort stimmen nicht (Passwort-Authentifizierung für Benutzer »…« "
           "fehlgeschlagen).";
    QTest::newRow("TLS required")
        << "28000"
        << "no pg_hba.conf entry for host \"10.0.0.5\", user \"desk1\", database \"ravelon\", "
           "no encryption"
        << "Der Server lässt nur verschlüsselte Verbindungen zu; die Adresse braucht "
           "sslmode=verify-full (no pg_hba.conf entry for host \"10.0.0.5\", user \"…\", "
           "database \"ravelon\", no encryption).";
    QTest::newRow("wrong certificate")
        << ""
        << "server certificate for \"db.example\" does not match host name \"kasse\""
        << "Das Zertifikat des Servers gilt nicht für den Rechnernamen der Adresse (server "
           "certificate for \"db.example\" does not match host name \"kasse\").";
    QTest::newRow("unverifiable certificate")
        << ""
        << "SSL error: certificate verify failed"
        << "Das Zertifikat des Servers lässt sich nicht prüfen; das Stammzertifikat gehört nach "
           "~/.postgresql/root.crt oder in die Datei, die sslrootcert= nennt (SSL error: "
           "certificate verify failed).";
    QTest::newRow("read-only")
        << "25006"
        << "cannot execute UPDATE in a read-only transaction"
        << "Der Server nimmt nur Lesezugriffe an (cannot execute UPDATE in a read-only "
           "transaction).";
    QTest::newRow("shut down, German server")
        << "57P01"
        << "breche Verbindung ab aufgrund von Anweisung des Administrators"
        << "Der Server wurde heruntergefahren (breche Verbindung ab aufgrund von Anweisung des "
           "Administrators).";
    QTest::newRow("starting or stopping")
        << "57P03"
        << "the database system is shutting down"
        << "Der Server startet gerade oder fährt herunter (the database system is shutting down).";
    QTest::newRow("lock timeout")
        << "55P03"
        << "canceling statement due to lock timeout"
        << "Die Tabelle Kunden ist von einem anderen Programm gesperrt; bitte später noch einmal "
           "versuchen (canceling statement due to lock timeout).";
    QTest::newRow("cancelled") << "57014"
                               << "canceling statement due to user request"
                               << "Der Vorgang wurde abgebrochen (canceling statement due to "
                                  "user request).";
    QTest::newRow("too many connections")
        << "53300"
        << "sorry, too many clients already"
        << "Der Server nimmt keine weiteren Verbindungen an (sorry, too many clients already).";
    QTest::newRow("connection lost")
        << "08006"
        << "server closed the connection unexpectedly"
        << "Die Verbindung wurde getrennt (server closed the connection unexpectedly).";
    QTest::newRow("quoted role") << "42704"
                                 << "role \"desk1\" does not exist"
                                 << "Der Server meldet einen Fehler (role \"…\" does not exist).";
    QTest::newRow("other text")
        << "XX000"
        << "desk1 found something odd (desk10)"
        << "Der Server meldet einen Fehler (… found something odd (desk10)).";
}

void TestServer::failuresInGerman()
{
    QFETCH(QString, state);
    QFETCH(QString, original);
    QFETCH(QString, german);
    // As a failed statement's error is made: the connection's role left out first.
    const QString text =
        server::pg::germanServerText(state, server::pg::withoutUsers(original, "desk1"));
    QCOMPARE(text, german);
}

void TestServer::connectionOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("used"); // keyword=value as the connection has them

    QTest::newRow("defaults") << QString()
                              << QStringList{"keepalives=1",
                                             "keepalives_idle=15",
                                             "keepalives_interval=5",
                                             "keepalives_count=3",
                                             "tcp_user_timeout=30000",
                                             "application_name=" + server::pg::applicationName()};
    QTest::newRow("the URI's own")
        << "&tcp_user_timeout=5000&keepalives_idle=60&application_name=Kasse%201"
        << QStringList{"keepalives=1", "keepalives_idle=60", "tcp_user_timeout=5000",
                       "application_name=Kasse 1"};
}

void TestServer::connectionOptions()
{
    QFETCH(QString, options);
    QFETCH(QStringList, used);
    const ScopedEnv scoped({QStringLiteral("PGAPPNAME=")});
    const QString name = server::pg::applicationName();
    QVERIFY2(name.startsWith(QLatin1String("Ravelon ")) &&
                 name.endsWith(QLatin1Char('@') + QSysInfo::machineHostName()),
             qPrintable(name));

    const QString db = freshDatabase();
    server::pg::ConnectOptions parsed;
    QCOMPARE(parsed.parse(uri(db) + options), QString());
    store::Result connected;
    const server::pg::Connection conn = server::pg::connect(parsed, db, connected);
    QVERIFY2(conn, qPrintable(connected.error.description));
    QStringList have;
    PQconninfoOption* info = PQconninfo(conn.get());
    for (const PQconninfoOption* o = info; o->keyword; ++o)
        have << QString::fromUtf8(o->keyword) + QLatin1Char('=') + QString::fromUtf8(o->val);
    PQconninfoFree(info);
    for (const QString& option : used)
        QVERIFY2(have.contains(option), qPrintable(option));
    // The server knows the desk by it.
    const QString application = used.constLast().section(QLatin1Char('='), 1);
    QCOMPARE(QString::fromUtf8(PQparameterStatus(conn.get(), "application_name")), application);
}

void TestServer::writeErrorTellsReason()
{
    const QString db = freshDatabase();
    {
        auto desk = open(uri(db));
        QVERIFY(desk);
        QCOMPARE(desk->insertAll(threeCustomers()).outcome, Outcome::Done);
    }
    store::CustomerRepository customers;
    QVERIFY(customers.open(open(uri(db))));
    QVERIFY(m_server.exec(db, QStringLiteral("ALTER TABLE Kunden ADD CONSTRAINT keine_berta "
                                             "CHECK (Vorname <> 'Berta')")));
    const QString reason = QStringLiteral("Ein Wert verletzt eine Regel der Tabelle Kunden.");
    rec().expect(messages::text::writeError(QStringLiteral("23514")) + QStringLiteral("\n\n") +
                 reason);
    QVERIFY(!customerwrites::update(0, {{"Vorname", QStringLiteral("Berta")}}, customers));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().constLast().caption, reason);

    // A lost connection: its German reason with the library's text after it.
    QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
    rec().expectStartingWith(messages::text::writeError(QString()));
    const store::Result written =
        customerwrites::update(0, {{"Vorname", QStringLiteral("Bea")}}, customers);
    QVERIFY(!written);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message lost = rec().shown().constLast();
    const QString prefix = QStringLiteral("Die Verbindung zum Server %1 ist unterbrochen: ")
                               .arg(server::displayName(uri(db)));
    QVERIFY2(lost.caption.startsWith(prefix) && lost.caption.endsWith(QLatin1String(").")),
             qPrintable(lost.caption));
    QCOMPARE(lost.text, messages::text::writeError(written.error.numberText(), lost.caption));
}

QTEST_MAIN(TestServer)
#include "tst_server.moc"
