#include "support/files.h"
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/scopedsettings.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/widgets.h"

#include "app/startup.h"
#include "core/backup/autobackup.h"
#include "core/clock/clock.h"
#include "core/exchange/transfer.h"
#include "core/payout/ledgerstore.h"
#include "core/server/server.h"
#include "core/store/busytimeout.h"
#include "core/store/location.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/windows/windows.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <optional>

using messages::Answer;
using store::repository;
using widgets::click;

namespace {

const QString KillQuestion = QStringLiteral("Wollen sie wirklich die Datenbank löschen ?");
const QString LinksQuestion = QStringLiteral("Wollen sie wirklich die Verknüpfungen löschen ?");
const QString Done = QStringLiteral("Alle Eintäge gelöscht...");
const QString BulkRefusal = QStringLiteral("Vor dieser Änderung konnte keine Sicherungskopie "
                                           "angelegt werden. Es wurde nichts geändert.\n\n");
const QString DailyWarning = QStringLiteral("Die tägliche Sicherungskopie konnte nicht angelegt "
                                            "werden; beim nächsten Start wird es erneut versucht.");

// The moment every test starts at; each sets the clock on from there.
const QDateTime Start(QDate(2026, 6, 15), QTime(8, 5, 30));

// Runs on the temporary copy of every backup while it exists.
class CopyHook
{
public:
    explicit CopyHook(std::function<void(const QString&)> hook)
    {
        transfer::setCopyWrittenHook(std::move(hook));
    }
    ~CopyHook() { transfer::setCopyWrittenHook({}); }
    CopyHook(const CopyHook&) = delete;
    CopyHook& operator=(const CopyHook&) = delete;
};

QList<Kundensatz> threeCustomers()
{
    return {customer(1, "Anna", "Bäcker", 0, 250.0), customer(2, "Jürgen", "Müller", 1, 120.5),
            customer(3, "Käthe", "Schäfer", 2, 60.0, false)};
}

// The ways a backup fails, each of which also fails as root.
enum class Failure
{
    FolderIsFile,   // a file named Sicherungen beside the store
    CopyDamaged,    // the copy's pages are overwritten before the check
    ColumnRenamed,  // the copy's table has another column before the check
    LockedForReads, // another program keeps every reader out
};

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestBackups : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dailyBackupAtTheFirstStartOfTheDay();
    void bulkOperationBackedUpFirst_data();
    void bulkOperationBackedUpFirst();
    void keepingRules_data();
    void keepingRules();
    void bulkOperationRefusedWithoutBackup_data();
    void bulkOperationRefusedWithoutBackup();
    void failedDailyBackupWarnsOnceAndIsRetried();
    void serverBulkOperationBackedUpInTheDataFolder_data();
    void serverBulkOperationBackedUpInTheDataFolder();

private:
    QString folder() { return env().path(QStringLiteral("Sicherungen")); }
    // Every file in the folder, by name.
    QStringList backups()
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QString backupPath(const QString& name) { return QDir(folder()).filePath(name); }
    // Prepares the failure; cleanup() undoes it.
    void arrange(Failure failure);

    std::optional<FakeClock> m_clock;
    std::optional<CopyHook> m_hook;
    std::optional<BusyTimeout> m_timeout;
    std::unique_ptr<SqlConnection> m_locker;
    PgServer m_server;
    int m_databases = 0;
    QByteArray m_home;
};

void TestBackups::initTestCase()
{
    QVERIFY2(m_server.setUp(), qPrintable(m_server.error()));
}

void TestBackups::init()
{
    Fixture::init();
    m_clock.emplace(Start);
    // The user's data folder lies in the test's own.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(env().folder()));
}

void TestBackups::cleanup()
{
    qputenv("HOME", m_home);
    m_locker.reset();
    m_timeout.reset();
    m_hook.reset();
    m_clock.reset();
    Fixture::cleanup();
}

void TestBackups::dailyBackupAtTheFirstStartOfTheDay()
{
    const QList<Kundensatz> rows = threeCustomers();
    QVERIFY(env().createStore(rows));
    // A backup before a bulk operation today is not the daily one.
    QVERIFY(QDir().mkpath(folder()));
    const QString bulkToday = QStringLiteral("Daten-2026-06-15-070000-vor-Datenbank-loeschen.mdb");
    QVERIFY(writeFile(backupPath(bulkToday), "alt"));

    QVERIFY(startup::start(env().folder()));
    const QString first = QStringLiteral("Daten-2026-06-15-080530-taeglich.mdb");
    QCOMPARE(backups(), (QStringList{bulkToday, first}));
    // The copy holds the store as it was opened, and the store stays open.
    QCOMPARE(customerLines(readRows(backupPath(first))), customerLines(rows));
    QVERIFY(repository().isOpen());

    // Later the same day: none; the next day (just after midnight): one more.
    m_clock->set(QDateTime(Start.date(), QTime(23, 59, 59)));
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(backups(), (QStringList{bulkToday, first}));
    m_clock->set(QDateTime(Start.date().addDays(1), QTime(0, 0, 1)));
    QVERIFY(startup::start(env().folder()));
    const QString second = QStringLiteral("Daten-2026-06-16-000001-taeglich.mdb");
    QCOMPARE(backups(), (QStringList{bulkToday, first, second}));
    m_clock->set(QDateTime(Start.date().addDays(1), QTime(12, 0)));
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(backups().size(), 3);
}

void TestBackups::bulkOperationBackedUpFirst_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("customers");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("backup"); // the one made, if any
    QTest::newRow("deleting the customers") << "Cmd_Kill" << KillQuestion << true << Answer::Yes
                                            << "Daten-2026-06-15-080530-vor-Datenbank-loeschen.mdb";
    QTest::newRow("deleting the links")
        << "Cmd_Kvl" << LinksQuestion << true << Answer::Yes
        << "Daten-2026-06-15-080530-vor-Verknuepfungen-loeschen.mdb";
    QTest::newRow("No") << "Cmd_Kill" << KillQuestion << true << Answer::No << QString();
    QTest::newRow("empty table") << "Cmd_Kvl" << LinksQuestion << false << Answer::Yes << QString();
}

void TestBackups::bulkOperationBackedUpFirst()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(bool, customers);
    QFETCH(Answer, answer);
    QFETCH(QString, backup);
    const QList<Kundensatz> before = customers ? threeCustomers() : QList<Kundensatz>();
    QVERIFY(env().createStore(before));
    Form_Spezial* form = showWindow<Form_Spezial>(env());

    rec().expect(question, answer);
    if (!backup.isEmpty())
        rec().expect(Done);
    click(form, qPrintable(button));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (backup.isEmpty()) {
        QVERIFY(!QFile::exists(folder()));
        return;
    }
    QCOMPARE(backups(), QStringList{backup});
    QCOMPARE(customerLines(readRows(backupPath(backup))), customerLines(before));
    QVERIFY(customerLines(readRows(env().dbPath())) != customerLines(before));

    // The same operation again in the same second gets a name of its own.
    if (button == "Cmd_Kvl") {
        rec().expect(question, Answer::Yes);
        rec().expect(Done);
        click(form, qPrintable(button));
        QCOMPARE(backups(), (QStringList{QString(backup).replace("080530", "080530-2"), backup}));
    }
}

void TestBackups::keepingRules_data()
{
    QTest::addColumn<int>("occasion");
    QTest::newRow("a daily backup") << int(autobackup::Occasion::Daily);
    QTest::newRow("a backup before deleting") << int(autobackup::Occasion::DeleteAll);
    QTest::newRow("a failed backup") << -1;
}

// The folder holds 16 daily backups of the days before, one of them twice in
// the same second where the newest 13 end (the name of the second sorts
// before the first's), backups before bulk operations from 0 to 400 days old
// (both kinds), and files of other names. A new backup leaves the newest 14
// daily ones, itself included, and the others younger than 90 days; a
// failed one leaves everything.
void TestBackups::keepingRules()
{
    QFETCH(int, occasion);
    QVERIFY(env().createStore(threeCustomers()));
    QVERIFY(QDir().mkpath(folder()));
    const QDate today = Start.date();
    QStringList daily; // oldest first
    for (int age = 16; age >= 1; --age) {
        const QDateTime at(today.addDays(-age), QTime(9, 0));
        daily << autobackup::fileName(at, autobackup::Occasion::Daily);
        if (age == 13)
            daily << autobackup::fileName(at, autobackup::Occasion::Daily, 2);
    }
    QStringList youngBulk;
    QStringList oldBulk;
    for (const int age : {0, 1, 89, 90, 91, 400}) {
        const QDateTime at(today.addDays(-age), QTime(23, 59, 59));
        const auto kind =
            age % 2 ? autobackup::Occasion::ClearLinks : autobackup::Occasion::DeleteAll;
        (age < 90 ? youngBulk : oldBulk) << autobackup::fileName(at, kind);
    }
    const QStringList others{"notiz.txt", "Daten-2026-06-01-090000-taeglich.mdb.tmp",
                             "Daten-2020-01-01-090000-anders.mdb",
                             "Daten-2020-13-01-090000-taeglich.mdb"};
    for (const QString& name : daily + youngBulk + oldBulk + others)
        QVERIFY(writeFile(backupPath(name), "Sicherung"));
    const QStringList seeded = backups();

    QString error;
    QString made;
    if (occasion < 0) {
        const CopyHook damage([](const QString& copy) { QVERIFY(writeFile(copy, "kaputt")); });
        const store::Result failed =
            autobackup::make(env().dbPath(), autobackup::Occasion::Daily, &made);
        QVERIFY(!failed);
        error = failed.error.description;
        QVERIFY2(error.contains("Die Kopie ist fehlerhaft: "), qPrintable(error));
        QCOMPARE(backups(), seeded);
        return;
    }
    const auto kind = autobackup::Occasion(occasion);
    const store::Result done = autobackup::make(env().dbPath(), kind, &made);
    QVERIFY2(done, qPrintable(done.error.description));
    QCOMPARE(made, backupPath(autobackup::fileName(Start, kind)));
    QStringList expected = others + youngBulk + QStringList{QFileInfo(made).fileName()};
    expected += daily.mid(daily.size() - (kind == autobackup::Occasion::Daily ? 13 : 14));
    expected.sort();
    QCOMPARE(backups(), expected);
}

void TestBackups::arrange(Failure failure)
{
    switch (failure) {
    case Failure::FolderIsFile:
        QVERIFY(writeFile(folder(), "keine Sicherungen"));
        break;
    case Failure::CopyDamaged:
        m_hook.emplace([](const QString& copy) {
            QByteArray bytes = fileContents(copy);
            QVERIFY(bytes.size() > 4096);
            bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, '\xA5'));
            QVERIFY(writeFile(copy, bytes));
        });
        break;
    case Failure::ColumnRenamed:
        m_hook.emplace([](const QString& copy) {
            QVERIFY(runSql(copy, {"ALTER TABLE Kunden RENAME COLUMN Von TO Werber"}));
        });
        break;
    case Failure::LockedForReads:
        m_timeout.emplace(100);
        m_locker = std::make_unique<SqlConnection>(env().dbPath());
        QVERIFY(m_locker->exec(QStringLiteral("BEGIN EXCLUSIVE")));
        break;
    }
}

void TestBackups::bulkOperationRefusedWithoutBackup_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::newRow("deleting, the folder cannot be made")
        << "Cmd_Kill" << KillQuestion << Failure::FolderIsFile
        << "für die Sicherungskopien kann nicht angelegt werden.";
    QTest::newRow("unlinking, the folder cannot be made")
        << "Cmd_Kvl" << LinksQuestion << Failure::FolderIsFile
        << "für die Sicherungskopien kann nicht angelegt werden.";
    QTest::newRow("deleting, the copy is damaged")
        << "Cmd_Kill" << KillQuestion << Failure::CopyDamaged << "Die Kopie ist fehlerhaft: ";
    QTest::newRow("unlinking, the copy lacks a column")
        << "Cmd_Kvl" << LinksQuestion << Failure::ColumnRenamed
        << "Die Tabelle Kunden hat die Spalten ID, Active, Anrede, Vorname, Nachname, "
           "KundenNummer, Preis, Bemerkung, Am, Werber statt ID, Active, Anrede, Vorname, "
           "Nachname, KundenNummer, Preis, Bemerkung, Am, Von.";
    QTest::newRow("deleting, another program keeps readers out")
        << "Cmd_Kill" << KillQuestion << Failure::LockedForReads
        << "Die Datei ist zu lange gesperrt.";
}

void TestBackups::bulkOperationRefusedWithoutBackup()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(Failure, failure);
    QFETCH(QString, reason);
    const QList<Kundensatz> before = threeCustomers();
    QVERIFY(env().createStore(before));
    Form_Spezial* form = showWindow<Form_Spezial>(env());
    arrange(failure);
    if (QTest::currentTestFailed())
        return;

    rec().expect(question, Answer::Yes);
    rec().expectStartingWith(BulkRefusal);
    click(form, qPrintable(button));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    m_locker.reset();
    const messages::Message& refusal = rec().shown().at(1);
    QCOMPARE(refusal.icon, messages::Icon::Warning);
    QCOMPARE(refusal.buttons, messages::Buttons::Ok);
    QVERIFY2(refusal.text.contains(reason), qPrintable(refusal.text));
    QVERIFY2(failure == Failure::FolderIsFile || refusal.text.contains("Die Sicherungskopie "),
             qPrintable(refusal.text));

    // Nothing changed, nothing refilled, nothing left in the folder.
    QCOMPARE(customerLines(readRows(env().dbPath())), customerLines(before));
    QCOMPARE(customerLines(repository().records()), customerLines(before));
    QVERIFY(!Windows::instance().loaded<Form_KV>());
    QVERIFY(!Windows::instance().loaded<Form_Abrechnung>());
    if (failure != Failure::FolderIsFile)
        QCOMPARE(backups(), QStringList());
}

void TestBackups::failedDailyBackupWarnsOnceAndIsRetried()
{
    QVERIFY(env().createStore(threeCustomers()));
    QVERIFY(writeFile(folder(), "keine Sicherungen"));
    rec().expectStartingWith(DailyWarning);
    QVERIFY(startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().size(), 1);
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QVERIFY(repository().isOpen());

    // The next start the same day tries again, and succeeds once it can.
    m_clock->set(Start.addSecs(60));
    QVERIFY(QFile::remove(folder()));
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(backups(), QStringList{"Daten-2026-06-15-080630-taeglich.mdb"});
}

void TestBackups::serverBulkOperationBackedUpInTheDataFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("backup"); // empty: the folder cannot be made
    QTest::newRow("deleting the customers")
        << "Cmd_Kill" << KillQuestion << "Daten-2026-06-15-080530-vor-Datenbank-loeschen.mdb";
    QTest::newRow("deleting the links")
        << "Cmd_Kvl" << LinksQuestion << "Daten-2026-06-15-080530-vor-Verknuepfungen-loeschen.mdb";
    QTest::newRow("deleting, the folder cannot be made") << "Cmd_Kill" << KillQuestion << "";
}

// On a server there is no file to lie beside: the server's customers, read
// afresh with what another desk added meanwhile, go into a store file in
// "Sicherungen" of the user's data folder before anything is deleted, and
// without it nothing is.
void TestBackups::serverBulkOperationBackedUpInTheDataFolder()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(QString, backup);
    const QString db = QStringLiteral("sicherung%1").arg(++m_databases);
    QVERIFY2(m_server.createDatabase(db), qPrintable(m_server.error()));
    const QString uri = m_server.uri(db);
    const store::Result made = server::createServerTable(uri);
    QVERIFY2(made, qPrintable(made.error.description));
    const auto serverRows = [&] {
        store::OpenResult result;
        auto backend = server::openServer(uri, result);
        QVector<Kundensatz> rows;
        store::LoadDetail detail;
        store::Result loaded;
        if (!backend || !(loaded = backend->loadAll(rows, detail)))
            qWarning("%s", qPrintable(result.reason + loaded.error.description));
        return customerLines(QList<Kundensatz>(rows.cbegin(), rows.cend()));
    };
    {
        store::OpenResult result;
        auto backend = server::openServer(uri, result);
        QVERIFY2(backend, qPrintable(result.reason));
        const QList<Kundensatz> rows = threeCustomers();
        QCOMPARE(backend->insertAll(QVector<Kundensatz>(rows.cbegin(), rows.cend())).outcome,
                 store::Outcome::Done);
        QVERIFY(repository().open(std::move(backend)));
    }
    // Another desk adds a customer the copy has not taken yet.
    QVERIFY2(m_server.exec(db, QStringLiteral("INSERT INTO Kunden (ID, Vorname, Nachname, Von) "
                                              "VALUES (4, 'Dora', 'Dach', 1)")),
             qPrintable(m_server.error()));
    const QStringList before = serverRows();
    QCOMPARE(before.size(), 4);
    // A payout run booked before, whose ledger the copy carries.
    payout::RunRequest run;
    run.kind = payout::RunKind::Book;
    run.date = QDate(2026, 12, 31);
    run.rates = accounting::defaultRates();
    const payout::RunOutcome booked = payout::serverLedger(uri)->run(run);
    QVERIFY2(booked.booked, qPrintable(booked.result.error.description));
    QVERIFY(!booked.plan.posten.empty());
    const QString folder = QDir(store::dataFolder()).filePath(QStringLiteral("Sicherungen"));
    if (backup.isEmpty()) {
        QVERIFY(QDir().mkpath(store::dataFolder()));
        QVERIFY(writeFile(folder, "kein Ordner"));
    }
    Form_Spezial* form = showWindow<Form_Spezial>(env());

    rec().expect(question, Answer::Yes);
    if (backup.isEmpty())
        rec().expectStartingWith(BulkRefusal);
    else
        rec().expect(Done);
    click(form, qPrintable(button));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (backup.isEmpty()) {
        QVERIFY2(rec().shown().at(1).text.contains("für die Sicherungskopien kann nicht angelegt"),
                 qPrintable(rec().shown().at(1).text));
        QCOMPARE(serverRows(), before);
        return;
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{backup});
    const QString path = QDir(folder).filePath(backup);
    QCOMPARE(customerLines(readRows(path)), before);
    payout::LedgerRead inCopy;
    QVERIFY(payout::readFileLedger(path, inCopy));
    QCOMPARE(inCopy.ledger.laeufe.size(), 1);
    QVERIFY(inCopy.ledger.posten == booked.plan.posten);
    // The owner's alone, as every file the program makes.
    QCOMPARE(QFile::permissions(path) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(serverRows() != before);
}

QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
