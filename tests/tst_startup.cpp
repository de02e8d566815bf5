#include "support/customerwrites.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/scopedsettings.h"
#include "support/sqlconnection.h"

#include "app/commandline.h"
#include "app/startup.h"
#include "core/messages/catalogue.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "core/store/database.h"
#include "core/store/location.h"
#include "core/store/repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A new store file, changed by the statements, with garbage from that offset
// to its end: after the file header, or only in the table's own pages.
QByteArray damagedStore(qsizetype from, const QStringList& sql = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Daten.mdb"));
    if (const store::Result made = store::createStoreFile(path); !made)
        qWarning() << made.error.description;
    // Without the version table, the ledger and the bank details the customers' page is the
    // file's last, the one the damage hits; the file opens as one of the
    // first version.
    if (!runSql(path,
                {QStringLiteral("DROP TABLE Schemaversion"),
                 QStringLiteral("DROP TABLE Bankverbindungen"),
                 QStringLiteral("DROP TABLE Bankverbindungen_Verlauf"),
                 QStringLiteral("DROP TABLE Ueberweisungsdateien"),
                 QStringLiteral("DROP TABLE Posten"), QStringLiteral("DROP TABLE Auszahlungen"),
                 QStringLiteral("DROP TABLE Laeufe"), QStringLiteral("DROP TABLE Vorgaben"),
                 QStringLiteral("VACUUM")}))
        qFatal("the new store cannot be changed before damaging it");
    if (!sql.isEmpty() && !runSql(path, sql))
        qFatal("the new store cannot be changed before damaging it");
    QByteArray bytes = fileContents(path);
    if (bytes.size() <= from)
        qFatal("the new store is too small to damage");
    bytes.replace(from, bytes.size() - from, QByteArray(bytes.size() - from, '\xA5'));
    return bytes;
}

// The refusal of the file by openStoreFile, which checks it before anything
// else reads it; Ok when it opens.
store::OpenResult refusalInOrder(const QString& path)
{
    const QString name = QStringLiteral("in-order");
    store::OpenResult r;
    {
        QSqlDatabase db;
        r = store::openStoreFile(path, name, db);
        db.close();
    }
    if (r.status == store::OpenStatus::Ok)
        QSqlDatabase::removeDatabase(name);
    return r;
}

// A Kunden table without the checks, holding the IDs 2 and this one.
QStringList idsTwoAnd(const QString& id)
{
    return {"CREATE TABLE Kunden (ID INTEGER, Active INTEGER, Anrede TEXT, Vorname TEXT, "
            "Nachname TEXT, KundenNummer TEXT, Preis REAL, Bemerkung TEXT, Am TEXT, Von INTEGER)",
            "INSERT INTO Kunden (ID, Active, Von) VALUES (2, 1, 0)",
            "INSERT INTO Kunden (ID, Active, Von) VALUES (" + id + ", 1, 0)"};
}

// The write check as a normal user meets it: a file or folder without its
// owner's write permission refuses, also when the tests run as root, whom
// the system itself lets write.
int ownerPermissionProbe(const QString& path)
{
    if (const int error = store::accessProbe(path))
        return error;
    return QFileInfo(path).permission(QFileDevice::WriteOwner) ? 0 : EACCES;
}

// Sets environment variables for its lifetime (an empty value: unset).
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(const QMap<QByteArray, QByteArray>& values)
    {
        for (auto it = values.begin(); it != values.end(); ++it) {
            m_saved.insert(it.key(), {qEnvironmentVariableIsSet(it.key()), qgetenv(it.key())});
            set(it.key(), it.value());
        }
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.begin(); it != m_saved.end(); ++it)
            set(it.key(), it->first ? it->second : QByteArray());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const QByteArray& name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QMap<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs ravelon with these arguments and this platform plug-in (empty: none
// named), without a display.
ProgramRun runProgram(const QStringList& args, const QString& platform, const QString& dataHome)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    e.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(RAVELON_PROGRAM), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

class TestStartup : public Fixture
{
    Q_OBJECT

private slots:
    void firstStartAsks_data();
    void firstStartAsks();
    void readableStoreWarnedOnce_data();
    void readableStoreWarnedOnce();
    void unusableFileStops_data();
    void unusableFileStops();
    void fileNameMatchedWithoutCase_data();
    void fileNameMatchedWithoutCase();
    void tableWithoutChecksAccepted();
    void lockedFileStops();
    void walFileSwitchedToRollbackJournal();
    void readOnlyStoreWarnsThenRuns_data();
    void readOnlyStoreWarnsThenRuns();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
    void otherArgumentsAreWrongCalls_data();
    void otherArgumentsAreWrongCalls();
    void withoutDisplay_data();
    void withoutDisplay();
    void qtOptionsTakenOut_data();
    void qtOptionsTakenOut();
    void windowSystemThere_data();
    void windowSystemThere();
};

namespace {

// The mode bits of a file or folder, as stat gives them.
unsigned modeOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777 + 1; // no mode any file has
    return st.st_mode & 07777;
}

} // namespace

void TestStartup::firstStartAsks_data()
{
    QTest::addColumn<QString>("where"); // below the test's folder; empty: the folder itself
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("refusal"); // after "Ja", with PATH for the file; empty: it starts
    QTest::newRow("Nein") << "" << false << "";
    QTest::newRow("Ja") << "" << true << "";
    QTest::newRow("Ja, the folders made") << "share/Ravelon" << true << "";
    QTest::newRow("Ja, a file where a folder should be")
        << "Datei/Ravelon" << true
        << "Die Datei PATH kann nicht angelegt werden: Ein Teil des Pfads ist kein Ordner. "
           "Programm wird beendet !";
}

// With no store in the folder the user is asked; "Nein" ends with the
// missing-file message as before, "Ja" makes an empty store, the user's
// alone, and starts on it. The next start finds it and asks nothing.
void TestStartup::firstStartAsks()
{
    QFETCH(QString, where);
    QFETCH(bool, yes);
    QFETCH(QString, refusal);
    const QString folder = where.isEmpty() ? env().folder() : env().path(where);
    const QString path = folder + "/Daten.mdb";
    if (where.startsWith("Datei"))
        QVERIFY(writeFile(env().path("Datei"), "kein Ordner"));

    rec().expect("Es gibt noch keine Kundendatei Daten.mdb. Soll im Datenordner " +
                     QDir::toNativeSeparators(folder) +
                     " eine neue, leere Kundendatei angelegt werden ?",
                 yes ? messages::Answer::Yes : messages::Answer::No);
    if (!yes)
        rec().expect("Konnte Datei Daten.mdb nicht finden ! Programm wird beendet !");
    else if (!refusal.isEmpty())
        rec().expect(refusal.replace("PATH", QDir::toNativeSeparators(path)));
    const bool started = startup::start(folder);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message question = rec().shown().first();
    QCOMPARE(question.icon, messages::Icon::Question);
    QCOMPARE(question.buttons, messages::Buttons::YesNo);
    QCOMPARE(question.caption, QString("Ravelon"));
    if (!yes || !refusal.isEmpty()) {
        QVERIFY(!started);
        QCOMPARE(rec().shown().last().icon, messages::Icon::Critical);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!store::repository().isOpen());
        return;
    }
    QVERIFY(started);
    QCOMPARE(store::repository().fileName(), path);
    QCOMPARE(store::repository().count(), 0);
    QCOMPARE(modeOf(path), 0600u);
    QCOMPARE(modeOf(folder), 0700u);
    if (!where.isEmpty())
        QCOMPARE(modeOf(QFileInfo(folder).path()), 0700u);

    startup::finish();
    store::repository().close();
    rec().reset();
    QVERIFY(startup::start(folder));
    QVERIFY2(rec().shown().isEmpty(), qPrintable(rec().shown().value(0).text));
}

void TestStartup::readableStoreWarnedOnce_data()
{
    QTest::addColumn<QString>("name"); // of the store's folder
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("warning"); // FILE and FOLDER for the paths; empty: none
    const QString tail = "\n\nim Terminal erlaubt den Zugriff nur noch Ihnen. Dieser Hinweis "
                         "erscheint nur einmal.";
    QTest::newRow("the file readable")
        << "Daten" << 0700 << 0644
        << "Andere Benutzer dieses Rechners können die Kundendatei FILE lesen. Der Befehl\n\n"
           "chmod 600 FILE" +
               tail;
    QTest::newRow("the folder readable")
        << "Daten" << 0755 << 0600
        << "Andere Benutzer dieses Rechners können den Ordner FOLDER der Kundendatei lesen. Der "
           "Befehl\n\nchmod 700 FOLDER" +
               tail;
    QTest::newRow("both for the group, a blank in the name")
        << "Meine Daten" << 0750 << 0640
        << "Andere Benutzer dieses Rechners können die Kundendatei FILE lesen. Der Befehl\n\n"
           "chmod 700 'FOLDER' && chmod 600 'FILE'" +
               tail;
    QTest::newRow("private") << "Daten" << 0700 << 0600 << "";
    QTest::newRow("the group may only pass through") << "Daten" << 0711 << 0600 << "";
}

// A store that others can read is named once; a second start says nothing.
// Made private, it drops from the remembered ones, and opened up again it is
// named again.
void TestStartup::readableStoreWarnedOnce()
{
    QFETCH(QString, name);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, warning);
    const QString folder = env().path(name);
    const QString path = folder + "/Daten.mdb";
    QVERIFY(QDir().mkpath(folder));
    const store::Result made = store::createStoreFile(path);
    QVERIFY2(made, qPrintable(made.error.description));
    const auto setModes = [&](int forFolder, int forFile) {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(forFolder)), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(forFile)), 0);
    };
    const auto startAgain = [&] {
        startup::finish();
        store::repository().close();
        return startup::start(folder);
    };
    setModes(folderMode, fileMode);
    warning.replace("FOLDER", folder).replace("FILE", path);

    if (!warning.isEmpty())
        rec().expect(warning);
    QVERIFY(startup::start(folder));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (warning.isEmpty()) {
        QVERIFY(rec().shown().isEmpty());
        QVERIFY(!QFile::exists(startup::readableWarnedFileName()));
        return;
    }
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QCOMPARE(rec().shown().first().buttons, messages::Buttons::Ok);
    QCOMPARE(QFileInfo(startup::readableWarnedFileName()).fileName(),
             QString("Zugriffswarnung.txt"));
    QCOMPARE(QFileInfo(startup::readableWarnedFileName()).path(),
             QFileInfo(appsettings::fileName()).path());
    QCOMPARE(modeOf(startup::readableWarnedFileName()), 0600u);

    rec().reset();
    QVERIFY(startAgain());
    QVERIFY(rec().shown().isEmpty());

    setModes(0700, 0600);
    QVERIFY(startAgain());
    QVERIFY(rec().shown().isEmpty());
    QVERIFY(!fileContents(startup::readableWarnedFileName()).contains(QFile::encodeName(path)));

    setModes(folderMode, fileMode);
    rec().expect(warning);
    QVERIFY(startAgain());
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
}

void TestStartup::unusableFileStops_data()
{
    // The file is written with these bytes (an empty file is an empty
    // database to SQLite), then the statements run on it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << QByteArray("ID;Vorname\n1;Anna\n") << QStringList()
                               << "ist keine Datenbank";
    QTest::newRow("empty file") << QByteArray() << QStringList() << "ist keine Datenbank";
    QTest::newRow("damaged") << damagedStore(100) << QStringList() << "ist beschädigt";
    QTest::newRow("damaged rows") << damagedStore(4096) << QStringList()
                                  << "ist beschädigt oder kann nicht gelesen werden: "
                                     "Die Datenbankdatei ist beschädigt. Seite 2 von 2 ist "
                                     "fehlerhaft. Programm";
    // The check's finding wins over what reading the columns meets.
    QTest::newRow("damaged rows of a table with other columns")
        << damagedStore(4096, {"DROP TABLE Kunden", "CREATE TABLE Kunden (ID INTEGER)",
                               "INSERT INTO Kunden VALUES (1)"})
        << QStringList()
        << "ist beschädigt oder kann nicht gelesen werden: Die Datenbankdatei ist beschädigt. "
           "Seite 2 von 2 ist fehlerhaft. Programm";
    // Nothing beside the file either: no -wal file is left, the mode stays.
    QTest::newRow("damaged rows in WAL mode")
        << damagedStore(4096, {"PRAGMA journal_mode=WAL"}) << QStringList()
        << "ist beschädigt oder kann nicht gelesen werden: Die Datenbankdatei ist beschädigt. "
           "Seite 2 von 2 ist fehlerhaft. Programm";
    QTest::newRow("no table Kunden")
        << QByteArray() << QStringList{"CREATE TABLE Kunde (ID INTEGER)"}
        << "keine brauchbare Tabelle Kunden";
    QTest::newRow("columns in another order")
        << QByteArray()
        << QStringList{"CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER, Vorname TEXT, "
                       "Anrede TEXT, Nachname TEXT, KundenNummer TEXT, Preis REAL, "
                       "Bemerkung TEXT, Am TEXT, Von INTEGER)"}
        << "keine brauchbare Tabelle Kunden";
    QTest::newRow("missing column")
        << QByteArray()
        << QStringList{"CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER, Anrede TEXT, "
                       "Vorname TEXT, Nachname TEXT)"}
        << "keine brauchbare Tabelle Kunden";
    // Tables made without the checks can hold what no ID can be.
    QTest::newRow("ID twice") << QByteArray() << idsTwoAnd("2") << "ID enthält den Wert 2 mehrfach";
    QTest::newRow("ID beyond 32 bits")
        << QByteArray() << idsTwoAnd("4294967296") << "Wert 4294967296 außerhalb";
    QTest::newRow("ID 0") << QByteArray() << idsTwoAnd("0") << "Wert 0 außerhalb";
}

void TestStartup::unusableFileStops()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, sql);
    QFETCH(QString, reason);
    const QString path = env().dbPath();
    QVERIFY(writeFile(path, bytes));
    if (!sql.isEmpty())
        QVERIFY(runSql(path, sql));
    const QByteArray before = fileHash(path);
    const QStringList filesBefore = QDir(env().folder()).entryList(QDir::Files);

    rec().expectStartingWith("Die Datei " + QDir::toNativeSeparators(path));
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message shown = rec().shown().first();
    QVERIFY2(shown.text.contains(reason), qPrintable(shown.text));
    QVERIFY(shown.text.endsWith("Programm wird beendet !"));
    QCOMPARE(shown.icon, messages::Icon::Critical);
    QVERIFY(!store::repository().isOpen());
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files), filesBefore);

    // Where the file itself is refused, the start-up refuses it exactly as
    // the check in order does, reading the rows or not.
    const store::OpenResult inOrder = refusalInOrder(path);
    if (inOrder.status != store::OpenStatus::Ok) {
        const store::OpenResult r = OpenDatenbank(env().folder());
        QCOMPARE(r.status, inOrder.status);
        QCOMPARE(r.reason, inOrder.reason);
        QVERIFY(!store::repository().isOpen());
    }
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files), filesBefore);
}

// Another program holding the file's lock beyond the wait stops the start,
// and nothing is left behind; once the lock goes, the file opens.
void TestStartup::lockedFileStops()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    store::repository().close();
    const QString path = env().dbPath();
    const BusyTimeout shortWait(100);
    auto locker = std::make_unique<SqlConnection>(path);
    QVERIFY(locker->exec(QStringLiteral("BEGIN EXCLUSIVE")));
    const QByteArray before = fileHash(path);
    const QStringList filesBefore = QDir(env().folder()).entryList(QDir::Files);

    const store::OpenResult inOrder = refusalInOrder(path);
    QCOMPARE(inOrder.status, store::OpenStatus::Locked);
    const store::OpenResult r = OpenDatenbank(env().folder());
    QCOMPARE(r.status, store::OpenStatus::Locked);
    QCOMPARE(r.reason, inOrder.reason);
    QVERIFY(!store::repository().isOpen());
    rec().expect(QStringLiteral("Die Datei %1 ist beschädigt oder kann nicht gelesen werden: %2 "
                                "Programm wird beendet !")
                     .arg(QDir::toNativeSeparators(path), inOrder.reason));
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files), filesBefore);

    locker.reset();
    QCOMPARE(OpenDatenbank(env().folder()).status, store::OpenStatus::Ok);
    QCOMPARE(store::repository().records().first().Nachname, QStringLiteral("Bäcker"));
}

void TestStartup::fileNameMatchedWithoutCase_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("capitals") << QStringList{"DATEN.MDB"} << "DATEN.MDB";
    QTest::newRow("mixed") << QStringList{"Daten.mdb"} << "Daten.mdb";
    QTest::newRow("exact wins") << QStringList{"Daten.MDB", "daten.mdb"} << "daten.mdb";
}

void TestStartup::fileNameMatchedWithoutCase()
{
    QFETCH(QStringList, names);
    QFETCH(QString, chosen);
    for (const QString& name : names) {
        const QList<Kundensatz> rows =
            name == chosen ? QList<Kundensatz>{customer(1, "Anna", "Bäcker")} : QList<Kundensatz>{};
        const store::Result made = store::createStoreFile(env().path(name), rows);
        QVERIFY2(made, qPrintable(made.error.description));
    }
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(store::repository().count(), 1);
    QCOMPARE(QFileInfo(store::repository().fileName()).fileName(), chosen);
}

void TestStartup::tableWithoutChecksAccepted()
{
    QVERIFY(runSql(env().dbPath(),
                   {"CREATE TABLE kunden (id INTEGER PRIMARY KEY, active INTEGER, anrede TEXT, "
                    "vorname TEXT, nachname TEXT, kundennummer TEXT, preis REAL, bemerkung TEXT, "
                    "am TEXT, von INTEGER)",
                    "INSERT INTO kunden VALUES (3, 1, 'Frau', 'Özlem', 'Yılmaz', 'K3', 12.5, NULL, "
                    "'2024-02-29', 0)"}));
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(store::repository().count(), 1);
    const Kundensatz& k = store::repository().records().first();
    QCOMPARE(k.Nachname, QString("Yılmaz"));
    QCOMPARE(k.Am, QDate(2024, 2, 29));
    QVERIFY(k.Bemerkung.isNull());
}

void TestStartup::walFileSwitchedToRollbackJournal()
{
    QVERIFY(env().createStore({customer(1, "A", "B")}));
    store::repository().close();
    QVERIFY(runSql(env().dbPath(), {"PRAGMA journal_mode=WAL"}));
    QVERIFY(startup::start(env().folder()));
    QVERIFY(customerwrites::update(0, {{"Vorname", "C"}}));
    QVERIFY(!QFile::exists(env().dbPath() + "-wal"));
    QCOMPARE(readRows(env().dbPath()).first().Vorname, QString("C"));
}

void TestStartup::readOnlyStoreWarnsThenRuns_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::addColumn<QString>("reason"); // FOLDER stands for the store's folder
    QTest::newRow("read-only file") << true << false << "Die Datei darf nicht geschrieben werden.";
    QTest::newRow("read-only folder: no journal")
        << false << true
        << "Im Ordner FOLDER darf nicht geschrieben werden; dort legt die Datenbank ihr "
           "Journal an.";
    QTest::newRow("both") << true << true << "Die Datei darf nicht geschrieben werden.";
}

void TestStartup::readOnlyStoreWarnsThenRuns()
{
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, folderReadOnly);
    QFETCH(QString, reason);
    freshEnv(TestEnv::Settings::FirstRun);
    const QString folder = env().path("nur-lesen");
    const QString path = folder + "/Daten.mdb";
    QVERIFY(QDir().mkpath(folder));
    const store::Result made = store::createStoreFile(path, {customer(1, "Anna", "Bäcker")});
    QVERIFY2(made, qPrintable(made.error.description));
    const QByteArray before = fileHash(path);
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (fileReadOnly)
        QVERIFY(QFile::setPermissions(path, readOnly));
    if (folderReadOnly)
        QVERIFY(QFile::setPermissions(folder, readOnly | QFileDevice::ExeOwner));
    const store::WriteProbe previous = store::setWriteProbe(&ownerPermissionProbe);
    auto restore = qScopeGuard([&] {
        store::setWriteProbe(previous);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });

    // One warning naming file and reason, before the rates' message; then
    // the program runs on the store.
    rec().expect("Die Datei " + QDir::toNativeSeparators(path) +
                 " kann nicht geschrieben werden: " +
                 reason.replace("FOLDER", QDir::toNativeSeparators(folder)) +
                 " Die Kunden können angesehen, aber nicht geändert werden.");
    rec().expect(accounting::resetMessageText());
    QVERIFY(startup::start(folder));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QCOMPARE(rec().shown().first().buttons, messages::Buttons::Ok);
    QCOMPARE(store::repository().count(), 1);
    QCOMPARE(store::repository().records().first().Nachname, QString("Bäcker"));

    // Where the system refuses the write too (not for root), the store
    // refuses it and stays as it was.
    if (store::accessProbe(fileReadOnly ? path : folder) != 0) {
        const int refusal = fileReadOnly ? 8 : 1544; // read-only file; no journal in the folder
        rec().expectStartingWith(messages::text::writeError(QString::number(refusal)) +
                                 QStringLiteral("\n\n"));
        const store::Result written = customerwrites::update(0, {{"Vorname", "Berta"}});
        QVERIFY(!written);
        QVERIFY2(rec().verify(), qPrintable(rec().problems()));
        QCOMPARE(written.error.number, refusal);
        QCOMPARE(store::repository().records().first().Vorname, QString("Anna"));
    }
    QCOMPARE(fileHash(path), before);
}

void TestStartup::helpAndVersionWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("-h") << "-h";
    QTest::newRow("--version") << "--version";
}

void TestStartup::helpAndVersionWithoutDisplay()
{
    QFETCH(QString, option);
    const QString dataHome = env().path("data");
    const ProgramRun r = runProgram({option}, QString(), dataHome);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    if (option == "--version") {
        QCOMPARE(r.out, QString("Ravelon 1.01\n"));
        return;
    }
    QVERIFY2(r.out.startsWith("Aufruf: ravelon [--help] [--version]\n"), qPrintable(r.out));
    // The folders searched, in their order.
    const QString beside = "\n  " + QFileInfo(RAVELON_PROGRAM).canonicalPath() + "\n";
    const QString data = "\n  " + dataHome + "/Ravelon\n";
    QVERIFY2(r.out.contains(beside) && r.out.indexOf(beside) < r.out.indexOf(data),
             qPrintable(r.out));
    QVERIFY(!QFile::exists(dataHome));
}

void TestStartup::otherArgumentsAreWrongCalls_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown option") << QStringList{"--kasse"} << "Unbekannte Option: --kasse";
    QTest::newRow("a file") << QStringList{"Daten.mdb"}
                            << "Ravelon nimmt keine Dateien oder Argumente an: Daten.mdb";
    // Qt's own options are taken by Qt; only what remains counts.
    QTest::newRow("after Qt's options")
        << QStringList{"-stylesheet", "keine.qss", "-x"} << "Unbekannte Option: -x";
}

void TestStartup::otherArgumentsAreWrongCalls()
{
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    const ProgramRun r = runProgram(args, "offscreen", env().path("data"));
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.endsWith("ravelon: " + why + "\nAufruf: ravelon [--help] [--version]\n"),
             qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TestStartup::withoutDisplay_data()
{
    // The platform plug-in named (empty: none), the arguments, and what
    // comes back: the exit code, the start of standard output, standard
    // error. --help and --version are answered as in
    // helpAndVersionWithoutDisplay.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage = "Aufruf: ravelon [--help] [--version]\n";
    const QString noDisplay = commandline::noWindowSystemText();
    QTest::newRow("unknown option") << "" << QStringList{"--hilfe"} << 2 << ""
                                    << "ravelon: Unbekannte Option: --hilfe\n" + usage;
    QTest::newRow("a file after Qt's option")
        << "" << QStringList{"-style", "fusion", "Daten.mdb"} << 2 << ""
        << "ravelon: Ravelon nimmt keine Dateien oder Argumente an: Daten.mdb\n" + usage;
    QTest::newRow("plain start") << "" << QStringList{} << 1 << "" << noDisplay;
    QTest::newRow("Qt's options only")
        << "" << QStringList{"-reverse", "--style=fusion"} << 1 << "" << noDisplay;
    QTest::newRow("X named") << "xcb" << QStringList{} << 1 << "" << noDisplay;
    QTest::newRow("Wayland named") << "wayland" << QStringList{} << 1 << "" << noDisplay;
}

void TestStartup::withoutDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const ProgramRun r = runProgram(args, platform, env().path("data"));
    // Ended by the program, not by an abort of Qt's, which has no exit code.
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
    QCOMPARE(r.err, err);
    QVERIFY(!QFile::exists(env().path("data")));
}

void TestStartup::qtOptionsTakenOut_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rest");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::newRow("none") << QStringList{"ravelon", "--kasse", "Daten.mdb"}
                          << QStringList{"ravelon", "--kasse", "Daten.mdb"} << ""
                          << "";
    QTest::newRow("with values") << QStringList{"ravelon", "-platform", "offscreen",   "--display",
                                                ":1",      "-x",        "-stylesheet", "a.qss"}
                                 << QStringList{"ravelon", "-x"} << "offscreen"
                                 << ":1";
    QTest::newRow("flags and =") << QStringList{"ravelon", "-reverse", "--widgetcount",
                                                "-style=fusion", "-stylesheet=a.qss"}
                                 << QStringList{"ravelon"} << ""
                                 << "";
    // A value option without its value is no option of Qt's.
    QTest::newRow("value missing") << QStringList{"ravelon", "Daten.mdb", "-platform"}
                                   << QStringList{"ravelon", "Daten.mdb", "-platform"} << ""
                                   << "";
    QTest::newRow("= only where Qt takes it") << QStringList{"ravelon", "-platform=offscreen"}
                                              << QStringList{"ravelon", "-platform=offscreen"} << ""
                                              << "";
    // The value is taken whatever it looks like.
    QTest::newRow("value like an option")
        << QStringList{"ravelon", "-qwindowtitle", "--help"} << QStringList{"ravelon"} << ""
        << "";
}

void TestStartup::qtOptionsTakenOut()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, rest);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    const commandline::Arguments taken = commandline::takeQtOptions(args);
    QCOMPARE(taken.rest, rest);
    QCOMPARE(taken.platform, platform);
    QCOMPARE(taken.display, display);
}

void TestStartup::windowSystemThere_data()
{
    // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM (empty: unset), the
    // arguments, and whether a window could open.
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("there");
    const QStringList none{"ravelon"};
    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << none << false;
    QTest::newRow("X") << QByteArray(":0") << QByteArray() << QByteArray() << none << true;
    QTest::newRow("Wayland") << QByteArray() << QByteArray("wayland-0") << QByteArray() << none
                             << true;
    QTest::newRow("-display") << QByteArray() << QByteArray() << QByteArray()
                              << QStringList{"ravelon", "-display", ":1"} << true;
    QTest::newRow("offscreen") << QByteArray() << QByteArray() << QByteArray("offscreen") << none
                               << true;
    QTest::newRow("-platform vnc")
        << QByteArray() << QByteArray() << QByteArray()
        << QStringList{"ravelon", "-platform", "vnc:size=800x600"} << true;
    QTest::newRow("X named, Wayland there")
        << QByteArray() << QByteArray("wayland-0") << QByteArray("xcb") << none << false;
    QTest::newRow("-platform over the variable")
        << QByteArray(":0") << QByteArray() << QByteArray("offscreen")
        << QStringList{"ravelon", "-platform", "wayland"} << false;
    QTest::newRow("a list, its second there")
        << QByteArray(":0") << QByteArray() << QByteArray("wayland;xcb") << none << true;
}

void TestStartup::windowSystemThere()
{
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, platform);
    QFETCH(QStringList, args);
    QFETCH(bool, there);
    const ScopedEnvironment environment(
        {{"DISPLAY", x}, {"WAYLAND_DISPLAY", wayland}, {"QT_QPA_PLATFORM", platform}});
    QCOMPARE(commandline::windowSystemThere(commandline::takeQtOptions(args)), there);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
