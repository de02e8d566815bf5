// The payout ledger on the server: the same runs, ledger and statements as
// on the file, a second desk refused while a run holds its lock, a store
// without the ledger refused for payouts only, rows that no engine lets
// change, IDs that never come back, and the ledger carried by copy.
#include "support/fixture.h"
#include "support/payoutdata.h"
#include "support/pgserver.h"
#include "support/rawconnection.h"
#include "support/sqlconnection.h"
#include "support/storereports.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/clock/clock.h"
#include "core/customers/customereditor.h"
#include "core/payout/ledgerstore.h"
#include "core/payout/serverledger.h"
#include "core/payout/statement.h"
#include "core/server/pgwait.h"
#include "core/server/server.h"
#include "core/store/database.h"
#include "core/store/repository.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <poll.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace payout;

namespace {

using payoutdata::readOf;

class FixedClock : public calendar::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 1), QTime(10, 30)); }
};

// Two lines below Anna, an inactive recruiter (Frida) whose recruit still
// counts above him, and prices with fractions.
QVector<Kundensatz> family()
{
    return {customer(1, "Anna", "Adler", 0, 100),  customer(2, "Bernd", "Berg", 1, 50.5),
            customer(3, "Carla", "Christ", 2, 30), customer(4, "Dieter", "Dorn", 3, 20),
            customer(5, "Emil", "Eck", 4, 10.5),   customer(6, "Frida", "Fink", 1, 80, false),
            customer(7, "Gustav", "Gans", 6, 45)};
}

RunRequest request(RunKind kind, int day)
{
    RunRequest r;
    r.kind = kind;
    r.date = QDate(2026, 3, 1).addDays(day);
    r.rates = accounting::defaultRates();
    return r;
}

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// Every row of the ledger as a line, for comparing two ledgers whole.
QStringList ledgerLines(const Ledger& ledger)
{
    QStringList lines;
    for (const Lauf& l : ledger.laeufe)
        lines << QStringLiteral("Lauf %1 %2 %3 %4;%5;%6;%7 %8 %9 %10")
                     .arg(l.Nr)
                     .arg(l.Datum.toString(Qt::ISODate), l.Erstellt, number(l.Rabatt[0]),
                          number(l.Rabatt[1]), number(l.Rabatt[2]), number(l.Rabatt[3]))
                     .arg(l.Mindestbetrag)
                     .arg(l.Storno)
                     .arg(l.Platz);
    for (const Posten& p : ledger.posten)
        lines << QStringLiteral("Posten %1.%2.%3.%4 %5 %6 %7 %8 %9|%10|%11")
                     .arg(p.Lauf)
                     .arg(p.Empfaenger)
                     .arg(p.Kunde)
                     .arg(p.Linie)
                     .arg(p.Preis)
                     .arg(number(p.Satz))
                     .arg(p.Betrag)
                     .arg(grundText(p.grund), p.KundenNummer, p.Vorname, p.Nachname);
    for (const Auszahlung& a : ledger.auszahlungen)
        lines << QStringLiteral("Auszahlung %1.%2 %3 %4|%5|%6|%7")
                     .arg(a.Lauf)
                     .arg(a.Empfaenger)
                     .arg(a.Betrag)
                     .arg(a.Anrede, a.Vorname, a.Nachname, a.KundenNummer);
    return lines;
}

Vorgaben firm(qint64 minimum)
{
    Vorgaben v;
    v.Mindestbetrag = minimum;
    v.Firma = {QStringLiteral("Ravelon Vertrieb GmbH"), QStringLiteral("Hauptstraße 1"), QString(),
               QStringLiteral("12345 Musterstadt")};
    return v;
}

// A waiting service that counts its waits and polls.
class CountingWaiter : public server::pg::Waiter
{
public:
    void wait(server::pg::Pending& pending) override
    {
        ++calls;
        while (!pending.done() && pending.timeLeft() != 0) {
            pollfd p{pending.socket(), short(pending.wantsWrite() ? POLLOUT : POLLIN), 0};
            if (::poll(&p, 1, 100) > 0)
                pending.readable();
        }
    }
    std::atomic<int> calls{0};
};

const QString RunUnderWay = QStringLiteral("An einem anderen Arbeitsplatz wird gerade ein "
                                           "Auszahlungslauf gebucht. Bitte versuchen Sie es "
                                           "gleich noch einmal.");

} // namespace

class TestPayoutServer : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void sameLedgerAsTheFile_data();
    void sameLedgerAsTheFile();
    void secondDeskRefusedWhileARunHoldsTheLock();
    void runOnAWorkerPollsForTheServer();
    void progressCountedAndCancelHonoured();
    void storeWithoutLedgerRefusesPayoutsOnly();
    void roleThatCannotReadTheLedgerToldWhy();
    void ledgerRowsAreNeverChanged_data();
    void ledgerRowsAreNeverChanged();
    void idsNeverComeBack_data();
    void idsNeverComeBack();
    void copyCarriesTheLedger();
    void copyIntoAStoreWithRuns_data();
    void copyIntoAStoreWithRuns();
    void copyOfAnOlderStoreKeepsTheNewerLedger();
    void toolSettlesAndStatesOnTheServer();

private:
    // A new database with the table, holding these customers.
    QString serverWith(const QVector<Kundensatz>& customers);
    // A store of the family on the server or in Daten.mdb; empty when none
    // could be made.
    QString storeWithFamily(bool onServer);
    // Opens the store (a file's path or a server's URI) as the repository.
    bool openRepository(const QString& store);

    PgServer m_server;
    ServerDatabases m_databases{m_server, QStringLiteral("buch")};
    FixedClock m_clock;
};

void TestPayoutServer::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
    calendar::install(&m_clock);
}

void TestPayoutServer::cleanupTestCase()
{
    calendar::install(nullptr);
}

void TestPayoutServer::init()
{
    Fixture::init();
}

void TestPayoutServer::cleanup()
{
    setRunLockedHook({});
    store::repository().close();
    Fixture::cleanup();
}

QString TestPayoutServer::serverWith(const QVector<Kundensatz>& customers)
{
    const QString uri = m_databases.make(true);
    if (uri.isEmpty()) {
        qWarning("%s", qPrintable(m_databases.error()));
        return uri;
    }
    store::OpenResult opened;
    const std::unique_ptr<store::Backend> backend = server::openServer(uri, opened);
    if (!backend || backend->insertAll(customers).outcome != store::Outcome::Done) {
        qWarning("%s", qPrintable(opened.reason));
        return QString();
    }
    return uri;
}

QString TestPayoutServer::storeWithFamily(bool onServer)
{
    if (onServer)
        return serverWith(family());
    const QString file = env().dbPath();
    return store::createStoreFile(file, family()) ? file : QString();
}

bool TestPayoutServer::openRepository(const QString& store)
{
    if (!server::isServerUri(store))
        return env().open();
    store::OpenResult opened;
    std::unique_ptr<store::Backend> backend = server::openServer(store, opened);
    return backend && store::repository().open(std::move(backend));
}

void TestPayoutServer::sameLedgerAsTheFile_data()
{
    // Steps: "run", "dry", "cancel", "price ID EUROS", "off ID", "min CENTS"
    // (with the business's lines).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("runs");
    QTest::newRow("a dry run books nothing") << QStringList{"dry"} << 0;
    QTest::newRow("a run with the business's lines") << QStringList{"min 1", "run"} << 1;
    QTest::newRow("corrections, a cancellation and a run after it")
        << QStringList{"run", "price 3 40", "off 4", "dry", "run", "cancel", "run"} << 4;
    QTest::newRow("a minimum amount carried, then reached")
        << QStringList{"min 5000", "run", "price 2 900", "run"} << 2;
}

// The same customers and the same steps give on the server the ledger and,
// byte for byte, the statements and payout lists they give on the file.
void TestPayoutServer::sameLedgerAsTheFile()
{
    QFETCH(QStringList, steps);
    QFETCH(int, runs);
    const QString file = env().dbPath();
    QVERIFY(store::createStoreFile(file, family()));
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    const std::unique_ptr<LedgerStore> stores[] = {fileLedger(file), serverLedger(uri)};

    int day = 0;
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        const QString& verb = words[0];
        if (verb == "price" || verb == "off") {
            const QString sql =
                verb == "price"
                    ? QString("UPDATE Kunden SET Preis = %1 WHERE ID = %2").arg(words[2], words[1])
                    : QString("UPDATE Kunden SET Active = 0 WHERE ID = %1").arg(words[1]);
            QVERIFY(runSql(file, {sql}));
            QVERIFY2(m_server.exec(m_databases.last(), sql), qPrintable(m_server.error()));
            continue;
        }
        if (verb == "min") {
            for (const auto& store : stores) {
                const store::Result written = store->writeVorgaben(firm(words[1].toLongLong()));
                QVERIFY2(written, qPrintable(written.error.description));
            }
            continue;
        }
        const RunKind kind = verb == "dry"      ? RunKind::Dry
                             : verb == "cancel" ? RunKind::Cancel
                                                : RunKind::Book;
        const RunOutcome onFile = stores[0]->run(request(kind, ++day));
        const RunOutcome onServer = stores[1]->run(request(kind, day));
        QVERIFY2(onFile.result, qPrintable(step + ": " + onFile.result.error.description));
        QVERIFY2(onServer.result, qPrintable(step + ": " + onServer.result.error.description));
        QCOMPARE(onServer.booked, onFile.booked);
        QCOMPARE(onFile.booked, kind != RunKind::Dry);
        QVERIFY(!onFile.plan.isEmpty());
        QCOMPARE(onServer.plan.lauf, onFile.plan.lauf);
        QVERIFY(onServer.plan.posten == onFile.plan.posten);
        QVERIFY(onServer.plan.auszahlungen == onFile.plan.auszahlungen);
    }

    const LedgerRead onFile = readOf(*stores[0]);
    const LedgerRead onServer = readOf(*stores[1]);
    QCOMPARE(onServer.exists, true);
    QCOMPARE(onFile.ledger.laeufe.size(), runs);
    QCOMPARE(ledgerLines(onServer.ledger), ledgerLines(onFile.ledger));
    QCOMPARE(onServer.vorgaben.Mindestbetrag, onFile.vorgaben.Mindestbetrag);
    QVERIFY(onServer.vorgaben.Firma == onFile.vorgaben.Firma);
    for (const Lauf& l : onFile.ledger.laeufe) {
        const QString statements = allStatementsText(onFile.ledger, onFile.vorgaben, l.Nr);
        QVERIFY(!statements.isEmpty());
        QCOMPARE(allStatementsText(onServer.ledger, onServer.vorgaben, l.Nr), statements);
        QCOMPARE(payoutListText(onServer.ledger, onServer.vorgaben, l.Nr),
                 payoutListText(onFile.ledger, onFile.vorgaben, l.Nr));
    }
}

// While one desk's run holds its locks, another desk's run and
// cancellation are refused at once in German, its dry run goes on, and a
// write to the customers waits until the run has booked.
void TestPayoutServer::secondDeskRefusedWhileARunHoldsTheLock()
{
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    RawConnection script(uri);
    QCOMPARE(PQstatus(script.conn), CONNECTION_OK);
    QStringList refusals;
    bool dryRan = false;
    bool writeWaited = false;
    // The second desk's runs are refused before they would call it again.
    setRunLockedHook([&] {
        const std::unique_ptr<LedgerStore> second = serverLedger(uri);
        for (RunKind kind : {RunKind::Book, RunKind::Cancel}) {
            const RunOutcome refused = second->run(request(kind, 1));
            if (!refused.booked && !refused.result)
                refusals << refused.result.error.description;
        }
        const RunOutcome dry = second->run(request(RunKind::Dry, 1));
        dryRan = dry.result && !dry.plan.isEmpty();
        // The write is sent now and waits for the run's lock on the table.
        PQsendQuery(script.conn, "UPDATE Kunden SET Preis = 1000 WHERE ID = 3");
        RawConnection look(uri);
        writeWaited = QTest::qWaitFor([&look] {
            PGresult* r = PQexec(look.conn, "SELECT count(*) FROM pg_catalog.pg_stat_activity "
                                            "WHERE wait_event_type = 'Lock' AND query LIKE "
                                            "'UPDATE Kunden%'");
            const bool waits =
                PQresultStatus(r) == PGRES_TUPLES_OK && qstrcmp(PQgetvalue(r, 0, 0), "1") == 0;
            PQclear(r);
            return waits;
        });
    });
    const RunOutcome first = serverLedger(uri)->run(request(RunKind::Book, 1));
    QVERIFY2(first.booked, qPrintable(first.result.error.description));
    QCOMPARE(refusals, QStringList({RunUnderWay, RunUnderWay}));
    QVERIFY(dryRan);
    QVERIFY(writeWaited);
    // The write went through after the run, which booked the old price.
    PGresult* written = PQgetResult(script.conn);
    QCOMPARE(PQresultStatus(written), PGRES_COMMAND_OK);
    PQclear(written);
    while (PGresult* more = PQgetResult(script.conn))
        PQclear(more);
    const LedgerRead read = readOf(*serverLedger(uri));
    bool found = false;
    for (const Posten& p : read.ledger.posten) {
        if (p.Kunde == 3 && p.Linie == 1) {
            found = true;
            QCOMPARE(p.Preis, qint64(30));
        }
    }
    QVERIFY(found);
}

// A run on a worker thread, as the payout window runs one behind its busy
// window, polls for the server's answers: the installed service runs event
// loops and shows a window, which only its own thread may do.
void TestPayoutServer::runOnAWorkerPollsForTheServer()
{
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    CountingWaiter waiter;
    server::pg::Waiter* const previous = server::pg::installWaiter(&waiter);
    const auto back = qScopeGuard([previous] { server::pg::installWaiter(previous); });
    RunOutcome outcome;
    std::thread worker([&] { outcome = serverLedger(uri)->run(request(RunKind::Book, 1)); });
    worker.join();
    QVERIFY2(outcome.booked, qPrintable(outcome.result.error.description));
    QCOMPARE(waiter.calls.load(), 0);
    // On this thread the service waits, whenever an answer is not there at
    // once: a server that answers fast may need a few reads for one wait.
    for (int i = 0; i < 20 && waiter.calls.load() == 0; ++i)
        QVERIFY(readOf(*serverLedger(uri)).exists);
    QVERIFY(waiter.calls.load() > 0);
}

// A run counts what it reads and books in its progress, as the busy window
// shows it, and one cancelled before its commit books nothing.
void TestPayoutServer::progressCountedAndCancelHonoured()
{
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    const std::unique_ptr<LedgerStore> ledger = serverLedger(uri);
    RunProgress counted;
    RunRequest first = request(RunKind::Book, 1);
    first.progress = &counted;
    const RunOutcome booked = ledger->run(first);
    QVERIFY2(booked.booked, qPrintable(booked.result.error.description));
    QCOMPARE(counted.rows.load(), qint64(family().size() + 1 + booked.plan.posten.size() +
                                         booked.plan.auszahlungen.size()));

    QVERIFY(m_server.exec(m_databases.last(), "UPDATE Kunden SET Preis = 40 WHERE ID = 3"));
    RunProgress stopped;
    RunRequest second = request(RunKind::Book, 2);
    second.progress = &stopped;
    setRunLockedHook([&stopped] { stopped.cancelled = true; });
    const RunOutcome refused = ledger->run(second);
    QVERIFY(!refused.booked);
    QCOMPARE(refused.result.error.description, cancelledText());
    QCOMPARE(readOf(*ledger).ledger.laeufe.size(), 1);
}

// A server of schema version 2 keeps its customers; every payout that
// would write there is refused, naming the upgrade, and works after it.
void TestPayoutServer::storeWithoutLedgerRefusesPayoutsOnly()
{
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    QVERIFY2(m_server.exec(m_databases.last(),
                           "DROP TABLE Bankverbindungen, Bankverbindungen_Verlauf, "
                           "Ueberweisungsdateien, Laeufe, Posten, "
                           "Auszahlungen, Vorgaben; "
                           "UPDATE Schemaversion SET Version = 2"),
             qPrintable(m_server.error()));
    QVERIFY(openRepository(uri));
    CustomerEditor editor(store::repository());
    QVERIFY(editor.create({false, "Herr", "Neu", "Kunde", "K8", "5", ""}, QDate(2026, 3, 1)));
    QCOMPARE(store::repository().records().constLast().ID, 8);

    const QString refusal = "Die Datenbank " + server::displayName(uri) +
                            " hat noch kein Auszahlungsbuch; bis dahin sind keine "
                            "Auszahlungsläufe möglich. Der Administrator legt es mit "
                            "\"ravelon-db upgrade\" an.";
    const std::unique_ptr<LedgerStore> ledger = ledgerOf(store::repository());
    for (RunKind kind : {RunKind::Dry, RunKind::Book, RunKind::Cancel}) {
        const RunOutcome out = ledger->run(request(kind, 1));
        QVERIFY(!out.booked);
        QCOMPARE(out.result.error.description, refusal);
    }
    QCOMPARE(ledger->writeVorgaben(firm(1)).error.description, refusal);
    LedgerRead read;
    QVERIFY(ledger->read(read));
    QVERIFY(!read.exists);
    const ToolRun check = runTool({"check", uri});
    QVERIFY2(check.outText().contains("Auszahlungsbuch: FEHLER – Seine Tabellen fehlen; "
                                      "\"ravelon-db upgrade\" legt sie an.\n"),
             qPrintable(check.outText()));

    const ToolRun upgraded = runTool({"upgrade", uri});
    QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
    const RunOutcome out = ledger->run(request(RunKind::Book, 1));
    QVERIFY2(out.booked, qPrintable(out.result.error.description));
}

// A desk whose role may not read the ledger is told so when it reads the
// customers, rather than give a new customer an ID that the ledger names.
void TestPayoutServer::roleThatCannotReadTheLedgerToldWhy()
{
    QVERIFY(m_server.exec("postgres", "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE "
                                      "rolname = 'ohnebuch') THEN CREATE ROLE ohnebuch LOGIN; END "
                                      "IF; END $$"));
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    QVERIFY(m_server.exec(m_databases.last(),
                          "GRANT SELECT, INSERT, UPDATE, DELETE ON Kunden TO ohnebuch"));
    store::OpenResult opened;
    std::unique_ptr<store::Backend> desk =
        server::openServer(m_server.uri(m_databases.last(), "ohnebuch"), opened);
    QVERIFY2(desk, qPrintable(opened.reason));
    const store::Result read = store::repository().open(std::move(desk));
    QVERIFY(!read);
    QCOMPARE(read.error.description, "Die Rolle dieser Verbindung darf das Auszahlungsbuch "
                                     "(Posten, Auszahlungen) in der Datenbank " +
                                         server::displayName(uri) +
                                         " nicht lesen; ohne es bekommt kein neuer Kunde eine "
                                         "ID. Der Administrator gibt ihr die Rechte, die "
                                         "\"ravelon-db check\" als fehlend nennt.");
}

void TestPayoutServer::ledgerRowsAreNeverChanged_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("sql");
    for (const bool onServer : {false, true}) {
        const char* engine = onServer ? "server" : "file";
        for (const char* sql : {"UPDATE Laeufe SET Platz = 'anderswo'", "DELETE FROM Laeufe",
                                "UPDATE Posten SET Betrag = 1", "DELETE FROM Posten",
                                "UPDATE Auszahlungen SET Betrag = 1", "DELETE FROM Auszahlungen"})
            QTest::addRow("%s: %s", engine, sql) << onServer << QString(sql);
    }
    QTest::newRow("server: TRUNCATE Posten") << true << "TRUNCATE Posten";
    QTest::newRow("server: TRUNCATE Laeufe CASCADE") << true << "TRUNCATE Laeufe CASCADE";
}

// The owner himself cannot change or delete a booked row, on either engine.
void TestPayoutServer::ledgerRowsAreNeverChanged()
{
    QFETCH(bool, onServer);
    QFETCH(QString, sql);
    const QString store = storeWithFamily(onServer);
    QVERIFY(!store.isEmpty());
    const std::unique_ptr<LedgerStore> ledger = ledgerAt(store);
    QVERIFY(ledger->run(request(RunKind::Book, 1)).booked);
    const QStringList before = ledgerLines(readOf(*ledger).ledger);

    QString message;
    if (onServer) {
        RawConnection owner(store);
        QVERIFY(!owner.exec(sql).isEmpty());
        message = owner.message;
    } else {
        SqlConnection owner(store);
        QSqlQuery q(owner.db());
        QVERIFY(!q.exec(sql));
        message = q.lastError().databaseText();
    }
    QVERIFY2(message.contains("nimmt nur neue Zeilen an."), qPrintable(message));
    QCOMPARE(ledgerLines(readOf(*ledger).ledger), before);
}

void TestPayoutServer::idsNeverComeBack_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<bool>("reopened"); // between the run and the deletion
    QTest::newRow("file, the run's IDs told") << false << false;
    QTest::newRow("file, the ledger read at the open") << false << true;
    QTest::newRow("server, the run's IDs told") << true << false;
    QTest::newRow("server, the ledger read at the open") << true << true;
}

// After "Datenbank löschen" a new customer gets an ID above every one the
// ledger names, not 1 again.
void TestPayoutServer::idsNeverComeBack()
{
    QFETCH(bool, onServer);
    QFETCH(bool, reopened);
    const QString store = storeWithFamily(onServer);
    QVERIFY(!store.isEmpty());
    QVERIFY(openRepository(store));
    QCOMPARE(store::repository().largestId(), 7);
    const RunOutcome run = ledgerOf(store::repository())->run(request(RunKind::Book, 1));
    QVERIFY2(run.booked, qPrintable(run.result.error.description));
    if (reopened)
        QVERIFY(openRepository(store));
    QVERIFY(store::repository().deleteAll());
    QCOMPARE(store::repository().count(), 0);
    QCOMPARE(store::repository().largestId(), 7);

    CustomerEditor editor(store::repository());
    const EditorResult made =
        editor.create({false, "Herr", "Neu", "Kunde", "K8", "5", ""}, QDate(2026, 3, 1));
    QVERIFY2(made, qPrintable(made.store.error.description));
    QCOMPARE(store::repository().records().constFirst().ID, 8);
}

// copy carries the ledger and the payout settings from a file to a server
// and from there into a new file; the server then has nothing to book.
void TestPayoutServer::copyCarriesTheLedger()
{
    const QString source = env().path("quelle.mdb");
    QVERIFY(store::createStoreFile(source, family()));
    const std::unique_ptr<LedgerStore> fromFile = fileLedger(source);
    QVERIFY(fromFile->writeVorgaben(firm(300)));
    QVERIFY(fromFile->run(request(RunKind::Book, 1)).booked);
    QVERIFY(runSql(source, {"UPDATE Kunden SET Preis = 60 WHERE ID = 3"}));
    QVERIFY(fromFile->run(request(RunKind::Book, 2)).booked);
    const LedgerRead expected = readOf(*fromFile);

    const QString uri = m_databases.make(true);
    const QString back = env().path("zurueck.mdb");
    for (const auto& [from, to] : {std::pair{source, uri}, std::pair{uri, back}}) {
        const ToolRun copied = runTool({"copy", from, to});
        QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));
        QCOMPARE(copied.outText(), QString("7 Kunden kopiert.\n"));
        const LedgerRead read = readOf(*ledgerAt(to));
        QCOMPARE(ledgerLines(read.ledger), ledgerLines(expected.ledger));
        QCOMPARE(read.vorgaben.Mindestbetrag, qint64(300));
        QVERIFY(read.vorgaben.Firma == expected.vorgaben.Firma);
    }
    const RunOutcome dry = serverLedger(uri)->run(request(RunKind::Dry, 3));
    QVERIFY(dry.result);
    QVERIFY(dry.plan.isEmpty());
}

void TestPayoutServer::copyIntoAStoreWithRuns_data()
{
    // The target got the source's first run by an earlier copy; then its
    // customers were deleted, and setUp ran on it.
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("refusal"); // empty: copied
    QTest::newRow("the source's first runs: the rest follows") << QString() << QString();
    QTest::newRow("a run of its own: refused")
        << "INSERT INTO Laeufe VALUES (2, '2026-02-01', 'x', 7, 4, 3, 2, 1, NULL, 'y')"
        << "ravelon-db: Das Auszahlungsbuch kann nicht nach %T übertragen werden: Das "
           "Auszahlungsbuch des "
           "Ziels stimmt ab dem Lauf Nr. 2 nicht mit dem der Quelle überein; es wird nicht "
           "überschrieben. Es wurde nichts kopiert.\n";
}

void TestPayoutServer::copyIntoAStoreWithRuns()
{
    QFETCH(QString, setUp);
    QFETCH(QString, refusal);
    const QString source = env().path("quelle.mdb");
    QVERIFY(store::createStoreFile(source, family()));
    const std::unique_ptr<LedgerStore> fromFile = fileLedger(source);
    QVERIFY(fromFile->run(request(RunKind::Book, 1)).booked);
    const QString uri = m_databases.make(true);
    QCOMPARE(runTool({"copy", source, uri}).exitCode, 0);
    QVERIFY(m_server.exec(m_databases.last(), "DELETE FROM Kunden"));
    if (!setUp.isEmpty())
        QVERIFY2(m_server.exec(m_databases.last(), setUp), qPrintable(m_server.error()));
    QVERIFY(runSql(source, {"UPDATE Kunden SET Active = 0 WHERE ID = 4"}));
    QVERIFY(fromFile->run(request(RunKind::Book, 2)).booked);

    const ToolRun copied = runTool({"copy", source, uri});
    QString kunden;
    QVERIFY(m_server.psql(m_databases.last(), "SELECT count(*) FROM Kunden", &kunden));
    if (refusal.isEmpty()) {
        QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));
        QCOMPARE(kunden.trimmed(), QString("7"));
        QCOMPARE(ledgerLines(readOf(*serverLedger(uri)).ledger),
                 ledgerLines(readOf(*fromFile).ledger));
    } else {
        QCOMPARE(copied.exitCode, 1);
        QCOMPARE(copied.err, QString(refusal).replace("%T", server::displayName(uri)));
        QCOMPARE(kunden.trimmed(), QString("0"));
    }
}

// Customers brought back from a copy made before the target's latest runs
// (such as one without any) leave the target's runs and settings as they are.
void TestPayoutServer::copyOfAnOlderStoreKeepsTheNewerLedger()
{
    const QString older = env().path("vorher.mdb");
    QVERIFY(store::createStoreFile(older, family()));
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    const std::unique_ptr<LedgerStore> ledger = serverLedger(uri);
    QVERIFY(ledger->writeVorgaben(firm(300)));
    QVERIFY(ledger->run(request(RunKind::Book, 1)).booked);
    const LedgerRead before = readOf(*ledger);
    QVERIFY(m_server.exec(m_databases.last(), "DELETE FROM Kunden"));

    const ToolRun copied = runTool({"copy", older, uri});
    QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));
    const LedgerRead after = readOf(*ledger);
    QCOMPARE(ledgerLines(after.ledger), ledgerLines(before.ledger));
    QCOMPARE(after.vorgaben.Mindestbetrag, qint64(300));
    QVERIFY(after.vorgaben.Firma == before.vorgaben.Firma);
}

// ravelon-db books, lists and states runs on a server as on a file.
void TestPayoutServer::toolSettlesAndStatesOnTheServer()
{
    const QString uri = serverWith(family());
    QVERIFY(!uri.isEmpty());
    const ToolRun settled = runTool({"settle", uri, "--date", "31.12.2026"});
    QVERIFY2(settled.exitCode == 0, qPrintable(settled.err));
    QVERIFY2(settled.outText().startsWith("Der Lauf Nr. 1 vom 31.12.2026 ist gebucht."),
             qPrintable(settled.outText()));
    QCOMPARE(runTool({"settle", uri, "--date", "31.12.2026"}).exitCode, 0);
    const LedgerRead read = readOf(*serverLedger(uri));
    QCOMPARE(read.ledger.laeufe.size(), 1);
    const ToolRun statements = runTool({"statement", uri, "1", "--crlf"});
    QCOMPARE(statements.exitCode, 0);
    QCOMPARE(QString::fromUtf8(statements.out), allStatementsText(read.ledger, read.vorgaben, 1));
    const ToolRun cancelled = runTool({"cancel", uri, "1", "--date", "31.12.2026"});
    QVERIFY2(cancelled.exitCode == 0, qPrintable(cancelled.err));
    QCOMPARE(readOf(*serverLedger(uri)).ledger.laeufe.size(), 2);
}

QTEST_MAIN(TestPayoutServer)
#include "tst_payoutserver.moc"
