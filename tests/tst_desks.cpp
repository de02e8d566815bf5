// The program on a server's store, as desks meet it: started through
// Datenbank.ini, the windows show what the file would show, another desk's
// and psql's changes appear in the lists, a stale save is refused with the
// other desk's change kept, and a server that cannot be used stops the
// start with a German message that names no password.

#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/widgets.h"

#include "app/startup.h"
#include "core/messages/catalogue.h"
#include "core/server/server.h"
#include "core/settings/appsettings.h"
#include "core/store/recordset.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace widgets;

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
    void staleSaveRefusedOtherChangeKept();
    void serverAwayThenBack();
    void unusableServerStops_data();
    void unusableServerStops();

private:
    // A database of its own holding the customers, named in Datenbank.ini,
    // and the program started on it.
    QString startOn(const QList<Kundensatz>& customers);

    PgServer m_server;
    int m_databases = 0;
    QString m_db;
};

void TestDesks::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
}

void TestDesks::cleanup()
{
    startup::finish();
    store::rs().close();
    Fixture::cleanup();
}

QString TestDesks::startOn(const QList<Kundensatz>& customers)
{
    m_db = QStringLiteral("desks%1").arg(++m_databases);
    if (!m_server.createDatabase(m_db))
        return m_server.error();
    const QString uri = m_server.uri(m_db);
    QString error;
    if (!server::createServerTable(uri, &error))
        return error;
    if (!customers.isEmpty()) {
        store::OpenResult result;
        auto backend = server::openServer(uri, result);
        if (!backend)
            return result.reason;
        store::EngineError failure;
        if (backend->insertAll(QVector<Kundensatz>(customers.cbegin(), customers.cend()),
                               failure) != store::Outcome::Done)
            return failure.description;
    }
    writeDatenbankIni(uri);
    if (!startup::start(env().folder()))
        return QStringLiteral("start failed");
    return QString();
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
    store::rs().close();

    const QString failure = startOn(customers);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Daten.mdb lies in the folder, but the server named in Datenbank.ini wins.
    QVERIFY(store::rs().isServer());
    QCOMPARE(store::rs().fileName(), server::displayName(m_server.uri(m_db)));
    kv = openKv(env());
    QCOMPARE(rowsOf(list(kv)->model()), fileRows);
    Form_Abrechnung* ab = openAccounting(env());
    QCOMPARE(rowsOf(list(ab)->model()), fileRows);

    // A new customer takes the next ID on the server, as on the file.
    click(kv, "Cmd_Neu");
    box(kv, 3)->setText("Neu");
    box(kv, 4)->setText("Kunde");
    click(kv, "Cmd_Add");
    QCOMPARE(store::rs().records().constLast().ID, 4);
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
        for (const Kundensatz& k : store::rs().records())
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

void TestDesks::staleSaveRefusedOtherChangeKept()
{
    const QString failure = startOn({customer(1, "Anna", "A"), customer(2, "Bernd", "B")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Form_KV* kv = openKv(env());
    clickRow(kv, 1);
    // The other desk's change comes in while this desk edits, before it
    // has been told.
    QVERIFY(m_server.psql(m_db, "UPDATE Kunden SET Nachname = 'Anders' WHERE ID = 2"));
    box(kv, 3)->setText("Benno");
    rec().expect(messages::text::changedMeanwhile());
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QString out;
    QVERIFY(m_server.psql(m_db, "SELECT Vorname, Nachname FROM Kunden WHERE ID = 2", &out));
    QCOMPARE(out.trimmed(), QString("Bernd|Anders"));
    QCOMPARE(store::rs().records().at(1).Nachname, QString("Anders"));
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
    QCOMPARE(store::rs().records().at(1).Vorname, QString("Bernd"));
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
    QTest::newRow("nobody listens")
        << QString("postgresql:///kunden?host=/nonexistent/ravelon&port=1")
        << QString("Der Server ") << QString("port=1");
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
    QVERIFY(!store::rs().isOpen());
    QVERIFY(!QFile::exists(env().dbPath()));
}

QTEST_MAIN(TestDesks)
#include "tst_desks.moc"
