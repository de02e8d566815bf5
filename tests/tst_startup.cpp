#include "support/files.h"
#include "support/fixture.h"
#include "support/sqlconnection.h"

#include "app/startup.h"
#include "core/store/database.h"
#include "core/store/recordset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A new store file with garbage from that offset to its end: after the file
// header, or only in the table's own pages.
QByteArray damagedStore(qsizetype from)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Daten.mdb"));
    QString error;
    if (!store::createStoreFile(path, &error))
        qWarning() << error;
    QByteArray bytes = fileContents(path);
    if (bytes.size() <= from)
        qFatal("the new store is too small to damage");
    bytes.replace(from, bytes.size() - from, QByteArray(bytes.size() - from, '\xA5'));
    return bytes;
}

// A Kunden table without the checks, holding the IDs 2 and this one.
QStringList idsTwoAnd(const QString& id)
{
    return {"CREATE TABLE Kunden (ID INTEGER, Active INTEGER, Anrede TEXT, Vorname TEXT, "
            "Nachname TEXT, KundenNummer TEXT, Preis REAL, Bemerkung TEXT, Am TEXT, Von INTEGER)",
            "INSERT INTO Kunden (ID, Active, Von) VALUES (2, 1, 0)",
            "INSERT INTO Kunden (ID, Active, Von) VALUES (" + id + ", 1, 0)"};
}

} // namespace

class TestStartup : public Fixture
{
    Q_OBJECT

private slots:
    void missingFileStops();
    void unusableFileStops_data();
    void unusableFileStops();
    void fileNameMatchedWithoutCase_data();
    void fileNameMatchedWithoutCase();
    void tableWithoutChecksAccepted();
    void walFileSwitchedToRollbackJournal();
};

void TestStartup::missingFileStops()
{
    rec().expect("Konnte Datei Daten.mdb nicht finden ! Programm wird beendet !");
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Critical);
    QCOMPARE(rec().shown().first().caption, QString("Ravelon"));
    QVERIFY(!QFile::exists(env().dbPath()));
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
    QVERIFY(!store::rs().isOpen());
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QDir(env().folder()).entryList(QDir::Files), filesBefore);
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
    QString error;
    for (const QString& name : names) {
        const QList<Kundensatz> rows =
            name == chosen ? QList<Kundensatz>{customer(1, "Anna", "Bäcker")} : QList<Kundensatz>{};
        QVERIFY2(store::createStoreFile(env().path(name), rows, &error), qPrintable(error));
    }
    QVERIFY(startup::start(env().folder()));
    QCOMPARE(store::rs().RecordCount(), 1);
    QCOMPARE(QFileInfo(store::rs().fileName()).fileName(), chosen);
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
    QCOMPARE(store::rs().RecordCount(), 1);
    const Kundensatz& k = store::rs().records().first();
    QCOMPARE(k.Nachname, QString("Yılmaz"));
    QCOMPARE(k.Am, QDate(2024, 2, 29));
    QVERIFY(k.Bemerkung.isNull());
}

void TestStartup::walFileSwitchedToRollbackJournal()
{
    QVERIFY(env().createStore({customer(1, "A", "B")}));
    store::rs().close();
    QVERIFY(runSql(env().dbPath(), {"PRAGMA journal_mode=WAL"}));
    QVERIFY(startup::start(env().folder()));
    QVERIFY(store::rs().Edit());
    QVERIFY(store::rs().setField("Vorname", "C"));
    QVERIFY(store::rs().Update());
    QVERIFY(!QFile::exists(env().dbPath() + "-wal"));
    QCOMPARE(readRows(env().dbPath()).first().Vorname, QString("C"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
