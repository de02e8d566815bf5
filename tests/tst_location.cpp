#include "support/fixture.h"

#include "app/startup.h"
#include "core/store/database.h"
#include "core/store/location.h"
#include "core/store/repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

// The data folder follows the home folder (the tests run with the standard
// paths' test mode), so each case has its own below its temporary folder.
class TestLocation : public Fixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dataFolderIsTheGenericDataLocation();
    void foundWhereItLies_data();
    void foundWhereItLies();
    void firstStartMakesTheDataFolder();
    void installedBinFolderRecognised();

private:
    QString programFolder() { return env().path("bin"); }

    QByteArray m_home;
};

void TestLocation::init()
{
    Fixture::init();
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(env().folder()));
    QVERIFY(QDir().mkpath(programFolder()));
}

void TestLocation::cleanup()
{
    qputenv("HOME", m_home);
    Fixture::cleanup();
}

void TestLocation::dataFolderIsTheGenericDataLocation()
{
    // Not AppDataLocation, which would add the program's name a second time.
    QCOMPARE(store::dataFolder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Ravelon");
    QVERIFY(store::dataFolder().startsWith(env().folder() + "/"));
    QVERIFY(!QFile::exists(store::dataFolder())); // looking creates nothing
    QCOMPARE(store::storeFolders(programFolder(), false),
             (QStringList{programFolder(), store::dataFolder()}));
    QCOMPARE(store::storeFolders(programFolder(), true), QStringList{store::dataFolder()});
}

void TestLocation::foundWhereItLies_data()
{
    // Each file named holds one customer whose first name tells where it lies.
    QTest::addColumn<QStringList>("files"); // "bin/..." beside the program, "data/..."
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("opened"); // the customer's name; empty: the missing message
    QTest::newRow("beside the program") << QStringList{"bin/Daten.mdb"} << false << "bin";
    QTest::newRow("in the data folder") << QStringList{"data/Daten.mdb"} << false << "data";
    QTest::newRow("in the data folder, other case")
        << QStringList{"data/DATEN.MDB"} << false << "data";
    QTest::newRow("both: beside wins")
        << QStringList{"bin/daten.mdb", "data/Daten.mdb"} << false << "bin";
    QTest::newRow("installed: only the data folder")
        << QStringList{"bin/Daten.mdb", "data/Daten.mdb"} << true << "data";
    QTest::newRow("installed, beside only") << QStringList{"bin/Daten.mdb"} << true << "";
    QTest::newRow("nowhere") << QStringList{} << false << "";
}

void TestLocation::foundWhereItLies()
{
    QFETCH(QStringList, files);
    QFETCH(bool, installed);
    QFETCH(QString, opened);
    const QString data = store::dataFolder();
    for (const QString& file : files) {
        const QString where = file.section('/', 0, 0);
        const QString folder = where == "bin" ? programFolder() : data;
        QVERIFY(QDir().mkpath(folder));
        const store::Result made = store::createStoreFile(
            QDir(folder).filePath(file.section('/', 1)), {customer(1, where, "X")});
        QVERIFY2(made, qPrintable(made.error.description));
    }
    const QString folder = store::storeFolder(programFolder(), installed);
    if (opened.isEmpty()) {
        // A missing file is looked for last in the data folder, where the
        // question offers a new one; "Nein" gives the message as before.
        QCOMPARE(folder, data);
        rec().expect("Es gibt noch keine Kundendatei Daten.mdb. Soll im Datenordner " +
                         QDir::toNativeSeparators(data) +
                         " eine neue, leere Kundendatei angelegt werden ?",
                     messages::Answer::No);
        rec().expect("Konnte Datei Daten.mdb nicht finden ! Programm wird beendet !");
        QVERIFY(!startup::start(folder));
        return;
    }
    QCOMPARE(folder, opened == "bin" ? programFolder() : data);
    QVERIFY(startup::start(folder));
    QCOMPARE(store::repository().records().first().Vorname, opened);
}

// "Ja" at the first start makes the data folder, and each folder above it
// that is missing, the user's alone; the next start finds the store there.
void TestLocation::firstStartMakesTheDataFolder()
{
    const QString data = store::dataFolder();
    const QString folder = store::storeFolder(programFolder(), true);
    QCOMPARE(folder, data);
    const QString made = QFileInfo(QFileInfo(data).path()).path(); // ~/.qttest, in test mode
    QVERIFY(!QFile::exists(made));
    rec().expectStartingWith("Es gibt noch keine Kundendatei Daten.mdb.", messages::Answer::Yes);
    QVERIFY(startup::start(folder));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(store::repository().fileName(), data + "/Daten.mdb");
    // 0700: the owner's bits, which are the user's, and nothing else.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const QString& path : {made, QFileInfo(data).path(), data})
        QCOMPARE(QFileInfo(path).permissions(), ownerOnly);
    QCOMPARE(store::storeFolder(programFolder(), false), data);
}

void TestLocation::installedBinFolderRecognised()
{
    const QString bin = store::installedBinFolder();
    QVERIFY(QDir::isAbsolutePath(bin));
    QVERIFY(bin.endsWith("/bin"));
    QVERIFY(store::isInstalledBinFolder(bin));
    QVERIFY(store::isInstalledBinFolder(bin + "/"));
    QVERIFY(!store::isInstalledBinFolder(programFolder()));
    QVERIFY(!store::isInstalledBinFolder(QFileInfo(bin).path()));
    if (QFileInfo(bin).isDir()) {
        // Started through a link to the folder, the program is still installed.
        QVERIFY(QFile::link(bin, env().path("link")));
        QVERIFY(store::isInstalledBinFolder(env().path("link")));
    }
}

QTEST_MAIN(TestLocation)
#include "tst_location.moc"
