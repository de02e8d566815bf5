// The program on a server's store, as desks meet it: started through
// Datenbank.ini, the windows show what the file would show, another desk's
// and psql's changes appear in the lists, a save over another desk's change
// of the same field is refused with that change kept (on the file as on the
// server), and a server that cannot be used stops the start with a German
// message that names no password. A save the server keeps waiting leaves
// the window painting, shows the busy window with "Abbrechen" and ends
// within the deadline when the server says nothing. A server that cannot
// be reached may be tried again at the start; one that goes away during
// work is told once; a connection made anew reads only what changed.

#include "support/customerwrites.h"
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/sqlconnection.h"
#include "support/storereports.h"
#include "support/widgets.h"

#include "app/outsidechanges.h"
#include "app/startup.h"
#include "core/messages/catalogue.h"
#include "core/server/pgbackend.h"
#include "core/server/pgwait.h"
#include "core/server/server.h"
#include "core/settings/appsettings.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/conversion/busywindow.h"
#include "gui/customers/Form_KV.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <libpq-fe.h>

#include <csignal>

#include <functional>

using namespace widgets;

using KvStep = std::function<void(Form_KV*)>;
Q_DECLARE_METATYPE(KvStep)

namespace {

QStringList rowsOf(const QAbstractItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

void writeDatenbankIni(const QString& uri)
{
    const QString file = appsettings::serverFileName();
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Server=" + uri.toUtf8() + "\n");
}

const QString Gespeichert = QStringLiteral("Änderungen wurden gespeichert !");

// Vorname, Nachname and Bemerkung of a customer, "" when there is none.
QString names(const Kundensatz* k)
{
    return k ? k->Vorname + '|' + k->Nachname + '|' + k->Bemerkung : QString();
}

QString shownNames(Form_KV* kv)
{
    return box(kv, 3)->text() + '|' + box(kv, 4)->text() + '|' + box(kv, 7)->text();
}

} // namespace

class TestDesks : public Fixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void windowsShowWhatTheFileShows();
    void otherDesksChangesAppear_data();
    void otherDesksChangesAppear();
    void staleSaveKeepsOtherChange();
    void editKeepsWhatWasShown_data();
    void editKeepsWhatWasShown();
    void saveOverOtherDesksChangeRefused();
    void serverAwayThenBack();
    void unusableServerStops_data();
    void unusableServerStops();
    void stoppedServerEndsSave_data();
    void stoppedServerEndsSave();
    void lockedRowShowsBusyWindow_data();
    void lockedRowShowsBusyWindow();
    void unreachableServerOffersRetry_data();
    void unreachableServerOffersRetry();
    void serverAwayToldOnce();
    void reconnectReadsOnlyWhatChanged_data();
    void reconnectReadsOnlyWhatChanged();

private:
    // A database of its own holding the customers, named in Datenbank.ini.
    QString makeDatabase(const QList<Kundensatz>& customers);
    // The same, and the program started on it.
    QString startOn(const QList<Kundensatz>& customers);
    // Customer 2's names as the store holds them, read as another program
    // would.
    QString storedNames(bool server);
    // The server process of the desk's connection (the newest of the
    // database's), 0 when there is none.
    qint64 deskBackend();
    // The program on Anna and Bernd, the customer window showing Bernd with
    // "Benno" typed as his first name; null when it could not start.
    Form_KV* typeBenno();
    // Stops that process as a hung server would; cleanup() lets it go on.
    void stopDeskBackend();
    // Ends the desk's connection, waits until the desk has noticed, then
    // stops the server's main process, which still takes new connections
    // but answers none; cleanup() lets it go on.
    void stopServerAfterConnectionLost();

    qint64 m_stopped = 0;
    // The same, opened as the shared recordset with a follower, without the
    // start-up: the back end tries again every 10 ms.
    QString openOn(const QList<Kundensatz>& customers);

    // The back end and follower of openOn.
    server::PgBackend* m_desk = nullptr;
    std::unique_ptr<OutsideChangeFollower> m_follower;

    PgServer m_server;
    ServerDatabases m_databases{m_server, QStringLiteral("desks")};
    QString m_db;
};

void TestDesks::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
    server::pg::installWaiter(&busywindow::serverWaiter());
}

void TestDesks::cleanup()
{
    if (m_stopped)
        ::kill(pid_t(m_stopped), SIGCONT);
    m_stopped = 0;
    server::pg::setAnswerDeadline(30000);
    server::pg::setCancelGrace(2000);
    busywindow::setDelay(1000);
    busywindow::installShownHook(nullptr);
    if (!m_server.isRunning())
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    m_follower.reset();
    m_desk = nullptr;
    startup::finish();
    store::repository().close();
    Fixture::cleanup();
}

QString TestDesks::makeDatabase(const QList<Kundensatz>& customers)
{
    const QString uri = m_databases.make(true);
    m_db = m_databases.last();
    if (uri.isEmpty())
        return m_databases.error();
    if (!customers.isEmpty()) {
        store::OpenResult result;
        auto backend = server::openServer(uri, result);
        if (!backend)
            return result.reason;
        const store::Result written =
            backend->insertAll(QVector<Kundensatz>(customers.cbegin(), customers.cend()));
        if (written.outcome != store::Outcome::Done)
            return written.error.description;
    }
    writeDatenbankIni(uri);
    return QString();
}

QString TestDesks::startOn(const QList<Kundensatz>& customers)
{
    if (const QString failure = makeDatabase(customers); !failure.isEmpty())
        return failure;
    if (!startup::start(env().folder()))
        return QStringLiteral("start failed");
    return QString();
}

QString TestDesks::storedNames(bool server)
{
    if (server) {
        QString out;
        if (!m_server.exec(m_db,
                           "SELECT Vorname || '|' || Nachname || '|' || COALESCE(Bemerkung, '') "
                           "FROM Kunden WHERE ID = 2",
                           &out))
            return m_server.error();
        return out.trimmed();
    }
    for (const Kundensatz& k : readRows(env().dbPath())) {
        if (k.ID == 2)
            return names(&k);
    }
    return QString();
}

qint64 TestDesks::deskBackend()
{
    QString out;
    if (!m_server.exec(m_db,
                       "SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                       "AND pid <> pg_backend_pid() AND backend_type = 'client backend' "
                       "ORDER BY backend_start DESC LIMIT 1",
                       &out))
        return 0;
    return out.trimmed().toLongLong();
}

Form_KV* TestDesks::typeBenno()
{
    const QString failure = startOn({customer(1, "Anna", "A"), customer(2, "Bernd", "B")});
    if (!failure.isEmpty()) {
        qWarning("%s", qPrintable(failure));
        return nullptr;
    }
    Form_KV* kv = openKv(env());
    clickRow(kv, 1);
    box(kv, 3)->setText("Benno");
    return kv;
}

void TestDesks::stopDeskBackend()
{
    const qint64 pid = deskBackend();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    m_stopped = pid;
}

QString TestDesks::openOn(const QList<Kundensatz>& customers)
{
    if (const QString failure = makeDatabase(customers); !failure.isEmpty())
        return failure;
    if (const QString failure = openDesk(m_server.uri(m_db), &m_desk); !failure.isEmpty())
        return failure;
    m_follower = std::make_unique<OutsideChangeFollower>();
    return QString();
}

void TestDesks::stopServerAfterConnectionLost()
{
    const qint64 desk = deskBackend();
    QVERIFY(desk > 0);
    QVERIFY2(m_server.exec(m_db, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(desk)),
             qPrintable(m_server.error()));
    QVERIFY(QTest::qWaitFor([] { return !store::repository().isConnected(); }));
    QFile pidFile(m_server.socketFolder() + QStringLiteral("/data/postmaster.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    QVERIFY(postmaster > 0);
    QCOMPARE(::kill(pid_t(postmaster), SIGSTOP), 0);
    m_stopped = postmaster;
}

void TestDesks::windowsShowWhatTheFileShows()
{
    const QList<Kundensatz> customers = {customer(1, "Anna", "Adler"),
                                         customer(2, "Jürgen", "Strauß", 1, 99.5),
                                         customer(3, "", "", 1)};
    // The same customers in a file, as the lists show them there.
    QVERIFY(env().createStore(customers));
    Form_KV* kv = openKv(env());
    const QStringList fileRows = rowsOf(list(kv)->model());
    kv->close();
    deleteClosed();
    store::repository().close();

    const QString failure = startOn(customers);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Daten.mdb lies in the folder, but the server named in Datenbank.ini wins.
    QVERIFY(store::repository().isServer());
    QCOMPARE(store::repository().fileName(), server::displayName(m_server.uri(m_db)));
    kv = openKv(env());
    QCOMPARE(rowsOf(list(kv)->model()), fileRows);
    Form_Abrechnung* ab = openAccounting(env());
    QCOMPARE(rowsOf(list(ab)->model()), fileRows);

    // A new customer takes the next ID on the server, as on the file.
    click(kv, "Cmd_Neu");
    box(kv, 3)->setText("Neu");
    box(kv, 4)->setText("Kunde");
    click(kv, "Cmd_Add");
    QCOMPARE(store::repository().records().constLast().ID, 4);
    QString out;
    QVERIFY(m_server.psql(m_db, "SELECT ID, Vorname FROM Kunden WHERE ID = 4", &out));
    QCOMPARE(out.trimmed(), QString("4|Neu"));
}

void TestDesks::otherDesksChangesAppear_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("records"); // Vorname:Von of every record afterwards
    QTest::newRow("added") << "INSERT INTO Kunden (ID, Vorname, Nachname) VALUES (7, 'Gero', 'G')"
                           << QStringList{"Anna:0", "Bernd:1", "Carla:1", "Gero:0"};
    QTest::newRow("changed") << "UPDATE Kunden SET Vorname = 'Berta' WHERE ID = 2"
                             << QStringList{"Anna:0", "Berta:1", "Carla:1"};
    QTest::newRow("removed") << "DELETE FROM Kunden WHERE ID = 2"
                             << QStringList{"Anna:0", "Carla:1"};
    QTest::newRow("all links cleared")
        << "UPDATE Kunden SET Von = 0" << QStringList{"Anna:0", "Bernd:0", "Carla:0"};
}

void TestDesks::otherDesksChangesAppear()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, records);
    const QString failure = startOn(
        {customer(1, "Anna", "A"), customer(2, "Bernd", "B", 1), customer(3, "Carla", "C", 1)});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Form_KV* kv = openKv(env());
    Form_Abrechnung* ab = openAccounting(env());
    clickRow(kv, 2);
    clickRow(ab, 2);
    box(kv, 7)->setText("getippt");

    // psql stands for any other writer: the table's triggers tell.
    QVERIFY(m_server.psql(m_db, sql));
    const auto held = [] {
        QStringList v;
        for (const Kundensatz& k : store::repository().records())
            v << k.Vorname + ':' + QString::number(k.Von);
        return v;
    };
    QTRY_COMPARE_WITH_TIMEOUT(held(), records, 1000);
    for (QWidget* form : {static_cast<QWidget*>(kv), static_cast<QWidget*>(ab)}) {
        QCOMPARE(list(form)->model()->rowCount(), int(records.size()));
        const int selected = selectedRow(form);
        QVERIFY(selected >= 0);
        QVERIFY(rowsOf(list(form)->model())[selected].contains("Carla"));
    }
    QCOMPARE(box(kv, 7)->text(), QString("getippt"));
}

void TestDesks::staleSaveKeepsOtherChange()
{
    const QString failure = startOn({customer(1, "Anna", "A"), customer(2, "Bernd", "B")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Form_KV* kv = openKv(env());
    clickRow(kv, 1);
    // The other desk's change comes in while this desk edits, before it
    // has been told: another field, so both changes stay.
    QVERIFY(m_server.psql(m_db, "UPDATE Kunden SET Nachname = 'Anders' WHERE ID = 2"));
    box(kv, 3)->setText("Benno");
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QString out;
    QVERIFY(m_server.psql(m_db, "SELECT Vorname, Nachname FROM Kunden WHERE ID = 2", &out));
    QCOMPARE(out.trimmed(), QString("Benno|Anders"));
    // The copy holds the row as the server does, though it was not told yet.
    QCOMPARE(names(&store::repository().records().at(1)), QString("Benno|Anders|"));
}

void TestDesks::editKeepsWhatWasShown_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QStringList>("other"); // what another program writes meanwhile
    QTest::addColumn<KvStep>("step");       // what the window then does to customer 2
    QTest::addColumn<QString>("message");   // after the question of a delete; empty: none
    QTest::addColumn<QString>("stored");    // customer 2 afterwards, "" when deleted
    QTest::addColumn<QString>("shown");     // the boxes after a refusal; empty: not refused

    const auto save = [](const QList<std::pair<int, QString>>& typed) {
        return KvStep([typed](Form_KV* kv) {
            for (const auto& [index, text] : typed)
                box(kv, index)->setText(text);
            click(kv, "Cmd_Andern");
        });
    };
    const KvStep remove = [](Form_KV* kv) { click(kv, "Cmd_Loschen"); };
    const QString nachname = "UPDATE Kunden SET Nachname = 'VonEins' WHERE ID = 2";
    const QString vorname = "UPDATE Kunden SET Vorname = 'Bea' WHERE ID = 2";
    const auto refused = [](const QString& field, const QString& now, const QString& typed) {
        return messages::text::fieldsChangedMeanwhile(
            {field}, {now}, typed.isNull() ? QStringList() : QStringList{typed});
    };
    for (const bool server : {false, true}) {
        const auto row = [server](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", server ? "server" : "file", name) << server;
        };
        row("same field") << QStringList{nachname} << save({{4, "VonZwei"}})
                          << refused("Nachname", "VonEins", "VonZwei") << "Bernd|VonEins|"
                          << "Bernd|VonEins|";
        row("another field") << QStringList{vorname} << save({{4, "VonZwei"}}) << Gespeichert
                             << "Bea|VonZwei|"
                             << "";
        row("changed and changed back")
            << QStringList{nachname, "UPDATE Kunden SET Nachname = 'Berg' WHERE ID = 2"}
            << save({{4, "VonZwei"}}) << Gespeichert << "Bernd|VonZwei|"
            << "";
        row("two fields, one changed there")
            << QStringList{nachname} << save({{3, "Benno"}, {4, "VonZwei"}})
            << refused("Nachname", "VonEins", "VonZwei") << "Bernd|VonEins|"
            << "Benno|VonEins|";
        row("an empty field filled there")
            << QStringList{"UPDATE Kunden SET Bemerkung = 'dort' WHERE ID = 2"}
            << save({{7, "hier"}}) << refused("Bemerkung", "dort", "hier") << "Bernd|Berg|dort"
            << "Bernd|Berg|dort";
        row("nothing typed") << QStringList{vorname} << save({}) << Gespeichert << "Bea|Berg|"
                             << "";
        row("deleted after a change")
            << QStringList{vorname} << remove << refused("Vorname", "Bea", QString()) << "Bea|Berg|"
            << "Bea|Berg|";
        row("deleted after a change and back")
            << QStringList{vorname, "UPDATE Kunden SET Vorname = 'Bernd' WHERE ID = 2"} << remove
            << ""
            << ""
            << "";
    }
}

// Another program changes customer 2 while the window shows him. On the
// server the copy takes the change before the window writes, as it does
// between handlers: the guard must hold against what was shown, not
// against the copy.
void TestDesks::editKeepsWhatWasShown()
{
    QFETCH(bool, server);
    QFETCH(QStringList, other);
    QFETCH(KvStep, step);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const QList<Kundensatz> customers = {customer(1, "Anna", "Adler"),
                                         customer(2, "Bernd", "Berg")};
    if (server) {
        const QString failure = startOn(customers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    } else {
        QVERIFY(env().createStore(customers));
    }
    Form_KV* kv = openKv(env());
    clickRow(kv, 1);
    for (const QString& sql : other) {
        if (server)
            QVERIFY2(m_server.exec(m_db, sql), qPrintable(m_server.error()));
        else
            QVERIFY(runSql(env().dbPath(), {sql}));
    }
    const QString now = storedNames(server);
    if (server)
        QTRY_COMPARE_WITH_TIMEOUT(names(&store::repository().records().at(1)), now, 2000);
    QCOMPARE(shownNames(kv), QString("Bernd|Berg|"));

    const bool deleting = QByteArray(QTest::currentDataTag()).contains("deleted");
    if (deleting)
        rec().expect("Soll nun wirklich Kunde gelöscht werden ?", messages::Answer::Yes);
    if (!message.isEmpty())
        rec().expect(message);
    step(kv);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(storedNames(server), stored);
    const int at = store::repository().indexOfId(2);
    QCOMPARE(names(at >= 0 ? &store::repository().records().at(at) : nullptr), stored);
    if (shown.isEmpty())
        return;
    QCOMPARE(rec().shown().constLast().icon, messages::Icon::Warning);
    // He stays shown, as the store holds him where the refusal says so.
    QCOMPARE(selectedRow(kv), 1);
    QCOMPARE(box(kv, 0)->text(), QString("2"));
    QCOMPARE(shownNames(kv), shown);
    QVERIFY(list(kv)->model()->index(1, 0).data().toString().contains(stored.section('|', 1, 1)));
}

// Two desks show customer 2; desk 1 changes his last name, desk 2 sees it
// in its list, types another one and a remark, and saves.
void TestDesks::saveOverOtherDesksChangeRefused()
{
    const QString failure = startOn({customer(1, "Anna", "A"), customer(2, "Bernd", "B")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Form_KV* kv = openKv(env());
    clickRow(kv, 1);
    store::OpenResult opened;
    store::CustomerRepository desk1;
    QVERIFY(desk1.open(server::openServer(m_server.uri(m_db), opened)));
    QVERIFY(customerwrites::update(desk1.indexOfId(2), {{"Nachname", "VonEins"}}, desk1));

    QTRY_VERIFY_WITH_TIMEOUT(list(kv)->model()->index(1, 0).data().toString().contains("VonEins"),
                             2000);
    QCOMPARE(box(kv, 4)->text(), QString("B"));
    box(kv, 4)->setText("VonZwei");
    box(kv, 7)->setText("Anruf");
    rec().expect("Der Kunde wurde inzwischen an einem anderen Arbeitsplatz oder von einem "
                 "anderen Programm geändert: Nachname ist jetzt „VonEins“, eingegeben war "
                 "„VonZwei“. Es wurde nichts gespeichert.");
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(storedNames(true), QString("Bernd|VonEins|"));
    QCOMPARE(shownNames(kv), QString("Bernd|VonEins|Anruf"));

    // The remark typed is saved now, over the name as desk 1 wrote it.
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(storedNames(true), QString("Bernd|VonEins|Anruf"));
    QTRY_COMPARE_WITH_TIMEOUT((desk1.takeOutsideChanges(), names(&desk1.records().at(1))),
                              QString("Bernd|VonEins|Anruf"), 2000);
}

void TestDesks::serverAwayThenBack()
{
    const QString failure = startOn({customer(1, "Anna", "A"), customer(2, "Bernd", "B")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Form_KV* kv = openKv(env());
    clickRow(kv, 1);
    box(kv, 3)->setText("Benno");

    QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
    rec().expectStartingWith(messages::text::writeError(QString()));
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message refusal = rec().shown().constLast();
    QVERIFY2(refusal.caption.contains("Verbindung"), qPrintable(refusal.caption));
    // Nothing changed in the copy; the boxes keep what was typed.
    QCOMPARE(store::repository().records().at(1).Vorname, QString("Bernd"));
    QCOMPARE(box(kv, 3)->text(), QString("Benno"));

    // Back again: the next save goes through without a restart.
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    rec().expect("Änderungen wurden gespeichert !");
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QString out;
    QVERIFY(m_server.psql(m_db, "SELECT Vorname FROM Kunden WHERE ID = 2", &out));
    QCOMPARE(out.trimmed(), QString("Benno"));
}

void TestDesks::unusableServerStops_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("absent"); // a text the message must not hold
    // Refusals: trying again would not help.
    QTest::newRow("unknown database") << m_server.uri("keine") << QString("") << QString("user=");
    QTest::newRow("password in the URI")
        << QString("postgresql://kasse:streng-geheim@localhost/kunden") << QString("")
        << QString("streng-geheim");
}

void TestDesks::unusableServerStops()
{
    QFETCH(QString, uri);
    QFETCH(QString, starts);
    QFETCH(QString, absent);
    writeDatenbankIni(uri);
    rec().expectStartingWith(starts);
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message shown = rec().shown().first();
    QCOMPARE(shown.icon, messages::Icon::Critical);
    QVERIFY(shown.text.endsWith("Programm wird beendet !"));
    QVERIFY2(!shown.text.contains(absent), qPrintable(shown.text));
    QVERIFY(!store::repository().isOpen());
    QVERIFY(!QFile::exists(env().dbPath()));
}

void TestDesks::stoppedServerEndsSave_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("reason");
    // The connection went before the save, and the server that takes the
    // new one does not answer: the connection is awaited as an answer is.
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("no answer within the deadline")
        << false << "nicht rechtzeitig geantwortet" << false;
    QTest::newRow("Abbrechen in the busy window") << true << "es wurde nichts gespeichert" << false;
    QTest::newRow("Abbrechen while connecting anew")
        << true << "abgebrochen; es wurde nichts gespeichert" << true;
}

// A save to a server that says nothing leaves the window painting and ends
// within the deadline or with "Abbrechen"; once the server goes on, the next
// save connects and goes through.
void TestDesks::stoppedServerEndsSave()
{
    QFETCH(bool, cancel);
    QFETCH(QString, reason);
    QFETCH(bool, reconnect);
    Form_KV* kv = typeBenno();
    QVERIFY(kv);

    // Either the deadline ends the wait or the cancel does, which the
    // stopped server never takes: the moment given to it ends the wait.
    server::pg::setAnswerDeadline(cancel ? 3600000 : 100);
    server::pg::setCancelGrace(100);
    busywindow::setDelay(cancel ? 0 : 3600000);
    int shown = 0;
    busywindow::installShownHook([&](ConversionBusyDialog& dialog) {
        ++shown;
        QVERIFY(QApplication::activeModalWidget() == &dialog);
        click(&dialog, "Cmd_Abbrechen");
    });
    if (reconnect)
        stopServerAfterConnectionLost();
    else
        stopDeskBackend();
    bool painted = false;
    QTimer::singleShot(0, kv, [&] { painted = true; });
    rec().expectStartingWith(messages::text::writeError(QString()));
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QVERIFY(painted);
    QCOMPARE(shown, cancel ? 1 : 0);
    const messages::Message refusal = rec().shown().constLast();
    QVERIFY2((refusal.caption + refusal.text).contains(reason),
             qPrintable(refusal.caption + " / " + refusal.text));
    QCOMPARE(store::repository().records().at(1).Vorname, QString("Bernd"));
    QCOMPARE(box(kv, 3)->text(), QString("Benno"));

    // The server goes on: nothing was saved, and the next save goes
    // through on a new connection.
    QCOMPARE(::kill(pid_t(m_stopped), SIGCONT), 0);
    m_stopped = 0;
    server::pg::setAnswerDeadline(30000);
    QString out;
    QVERIFY(m_server.psql(m_db, "SELECT Vorname FROM Kunden WHERE ID = 2", &out));
    QCOMPARE(out.trimmed(), QString("Bernd"));
    busywindow::installShownHook(nullptr);
    busywindow::setDelay(1000);
    rec().expect("Änderungen wurden gespeichert !");
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QVERIFY(m_server.psql(m_db, "SELECT Vorname FROM Kunden WHERE ID = 2", &out));
    QCOMPARE(out.trimmed(), QString("Benno"));
}

void TestDesks::lockedRowShowsBusyWindow_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("stored");
    QTest::newRow("Abbrechen") << true << "Bernd";
    QTest::newRow("the lock goes") << false << "Benno";
}

void TestDesks::lockedRowShowsBusyWindow()
{
    QFETCH(bool, cancel);
    QFETCH(QString, stored);
    Form_KV* kv = typeBenno();
    QVERIFY(kv);

    // Another program holds the table against writers; no statement of the
    // save but the waiting one takes longer than the delay.
    PGconn* other = PQconnectdb(m_server.uri(m_db).toUtf8().constData());
    const auto otherDone = qScopeGuard([other] { PQfinish(other); });
    PQclear(PQexec(other, "BEGIN; LOCK TABLE Kunden IN EXCLUSIVE MODE"));
    QCOMPARE(PQtransactionStatus(other), PQTRANS_INTRANS);
    busywindow::setDelay(100);
    int shown = 0;
    busywindow::installShownHook([&](ConversionBusyDialog& dialog) {
        ++shown;
        QVERIFY(QApplication::activeModalWidget() == &dialog);
        if (cancel)
            click(&dialog, "Cmd_Abbrechen");
        else
            PQclear(PQexec(other, "COMMIT"));
    });
    if (cancel)
        rec().expectStartingWith(messages::text::writeError("57014"));
    else
        rec().expect("Änderungen wurden gespeichert !");
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QVERIFY(shown >= 1);
    if (cancel) {
        const messages::Message refusal = rec().shown().constLast();
        QVERIFY2((refusal.caption + refusal.text).contains("es wurde nichts gespeichert"),
                 qPrintable(refusal.caption + " / " + refusal.text));
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<ConversionBusyDialog*>(top) || !top->isVisible());
    QString out;
    QVERIFY(m_server.psql(m_db, "SELECT Vorname FROM Kunden WHERE ID = 2", &out));
    QCOMPARE(out.trimmed(), stored);
    QCOMPARE(store::repository().records().at(1).Vorname, stored);
}

void TestDesks::unreachableServerOffersRetry_data()
{
    QTest::addColumn<QList<messages::Answer>>("answers");
    QTest::addColumn<bool>("opens");
    // The server comes back while the last "Wiederholen" is asked.
    QTest::newRow("Wiederholen until it is back")
        << QList<messages::Answer>{messages::Answer::Retry, messages::Answer::Retry} << true;
    QTest::newRow("Beenden") << QList<messages::Answer>{messages::Answer::Quit} << false;
    QTest::newRow("Wiederholen, then Beenden")
        << QList<messages::Answer>{messages::Answer::Retry, messages::Answer::Quit} << false;
}

void TestDesks::unreachableServerOffersRetry()
{
    QFETCH(QList<messages::Answer>, answers);
    QFETCH(bool, opens);
    const QString failure = makeDatabase({customer(1, "Anna", "A")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const bool last = i == answers.size() - 1;
        rec().expectStartingWith("Der Server ", answers[i], [this, last, opens] {
            if (last && opens)
                QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        });
    }
    QCOMPARE(startup::start(env().folder()), opens);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    for (const messages::Message& shown : rec().shown()) {
        QCOMPARE(shown.buttons, messages::Buttons::RetryQuit);
        QCOMPARE(shown.icon, messages::Icon::Warning);
        QVERIFY2(shown.text.contains(server::displayName(m_server.uri(m_db))),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.contains("\"Wiederholen\""), qPrintable(shown.text));
    }
    QCOMPARE(store::repository().isOpen(), opens);
    if (opens)
        QCOMPARE(store::repository().records().constFirst().Vorname, QString("Anna"));
}

void TestDesks::serverAwayToldOnce()
{
    const QString failure = openOn({customer(1, "Anna", "A")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_follower->setLostNoticeMs(100);
    const QString lost =
        QStringLiteral("Der Server %1 ist nicht erreichbar.").arg(store::repository().fileName());
    const QString back =
        QStringLiteral("Der Server %1 ist wieder erreichbar").arg(store::repository().fileName());

    rec().expectStartingWith(lost, messages::Answer::Ok);
    QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
    QTRY_COMPARE_WITH_TIMEOUT(rec().shown().size(), 1, 5000);
    QCOMPARE(rec().shown().constFirst().icon, messages::Icon::Warning);
    // However often the desk tries again, it says so once.
    const int attempts = m_desk->reconnectAttempts();
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->reconnectAttempts() >= attempts + 10, 5000);
    QCOMPARE(rec().shown().size(), 1);

    rec().expectStartingWith(back, messages::Answer::Ok);
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QTRY_COMPARE_WITH_TIMEOUT(rec().shown().size(), 2, 5000);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().constLast().icon, messages::Icon::Information);
    QVERIFY(store::repository().isConnected());
}

void TestDesks::reconnectReadsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("records"); // Vorname of every record afterwards
    QTest::addColumn<QStringList>("told");    // what the change hooks heard
    QTest::newRow("changed") << "UPDATE Kunden SET Vorname = 'Berta' WHERE ID = 2"
                             << QStringList{"Anna", "Berta", "Carla"} << QStringList{"Replacing 1"};
    QTest::newRow("added") << "INSERT INTO Kunden (ID, Vorname) VALUES (7, 'Gero')"
                           << QStringList{"Anna", "Bernd", "Carla", "Gero"}
                           << QStringList{"Added 3"};
    QTest::newRow("removed") << "DELETE FROM Kunden WHERE ID = 1" << QStringList{"Bernd", "Carla"}
                             << QStringList{"Removing 0"};
    // More than a statement's notification tells one by one: read whole.
    QStringList many{"Anna", "Bernd", "Carla"};
    for (int id = 10; id <= 110; ++id)
        many << "Viele";
    QTest::newRow("many added")
        << "INSERT INTO Kunden (ID, Vorname) SELECT g, 'Viele' FROM generate_series(10, 110) g"
        << many << QStringList{"Whole -1"};
    QTest::newRow("changed and changed back")
        << "UPDATE Kunden SET Vorname = 'X' WHERE ID = 3; "
           "UPDATE Kunden SET Vorname = 'Carla' WHERE ID = 3"
        << QStringList{"Anna", "Bernd", "Carla"} << QStringList{"Replacing 2"};
}

void TestDesks::reconnectReadsOnlyWhatChanged()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, records);
    QFETCH(QStringList, told);
    const QString failure =
        openOn({customer(1, "Anna", "A"), customer(2, "Bernd", "B"), customer(3, "Carla", "C")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QStringList heard;
    auto listener = std::make_unique<QObject>();
    const auto hear = [&heard](const char* change) {
        return [&heard, change](int index) {
            heard << QStringLiteral("%1 %2").arg(QLatin1String(change)).arg(index);
        };
    };
    using store::CustomerRepository;
    const CustomerRepository* customers = &store::repository();
    connect(customers, &CustomerRepository::aboutToReplace, listener.get(), hear("Replacing"));
    connect(customers, &CustomerRepository::aboutToRemove, listener.get(), hear("Removing"));
    connect(customers, &CustomerRepository::added, listener.get(), hear("Added"));
    connect(customers, &CustomerRepository::aboutToReset, listener.get(),
            [&heard] { heard << QStringLiteral("Whole -1"); });

    // Another program ends the desk's session and changes the table before
    // the desk is back: the change is not told to it.
    QVERIFY2(m_server.exec(m_db, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                 "WHERE datname = current_database() "
                                 "AND pid <> pg_backend_pid(); " +
                                     sql),
             qPrintable(m_server.error()));
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->reconnectAttempts() > 0 && m_desk->isConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(heard, told, 5000);
    listener.reset();
    QStringList held;
    for (const Kundensatz& k : store::repository().records())
        held << k.Vorname;
    QCOMPARE(held, records);
    QString out;
    QVERIFY(
        m_server.exec(m_db, "SELECT string_agg(Version::text, ',' ORDER BY ID) FROM Kunden", &out));
    QStringList versions;
    for (const Kundensatz& k : store::repository().records())
        versions << QString::number(k.rowVersion);
    QCOMPARE(versions.join(','), out);
}

QTEST_MAIN(TestDesks)
#include "tst_desks.moc"
