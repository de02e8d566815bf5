#include "support/fixture.h"
#include "support/messagerecorder.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"

#include "app/startup.h"
#include "core/store/database.h"
#include "core/store/recordset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void runSql(const QString& path, const QStringList& statements)
{
    SqlConnection c(path);
    for (const QString& s : statements)
        QVERIFY2(c.exec(s), qPrintable(s));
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
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << "text"
                               << "ist keine Datenbank";
    QTest::newRow("empty file") << "empty"
                                << "ist keine Datenbank";
    QTest::newRow("damaged") << "damaged"
                             << "ist beschädigt";
    QTest::newRow("damaged rows") << "damaged rows"
                                  << "ist beschädigt oder kann nicht gelesen werden: "
                                     "Die Datenbankdatei ist beschädigt. Programm";
    QTest::newRow("no table Kunden") << "notable"
                                     << "keine brauchbare Tabelle Kunden";
    QTest::newRow("columns in another order") << "columns"
                                              << "keine brauchbare Tabelle Kunden";
    QTest::newRow("missing column") << "fewer"
                                    << "keine brauchbare Tabelle Kunden";
    // Tables made without the checks can hold what no ID can be.
    QTest::newRow("ID twice") << "twice"
                              << "ID enthält den Wert 2 mehrfach";
    QTest::newRow("ID beyond 32 bits") << "huge"
                                       << "Wert 4294967296 außerhalb";
    QTest::newRow("ID 0") << "zero"
                          << "Wert 0 außerhalb";
}

void TestStartup::unusableFileStops()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = env().dbPath();
    if (kind == "text") {
        writeBytes(path, "ID;Vorname\n1;Anna\n");
    } else if (kind == "empty") {
        writeBytes(path, "");
    } else if (kind.startsWith("damaged")) {
        // Garbage after the file header, or only in the table's own pages.
        QString error;
        QVERIFY(store::createStoreFile(path, &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype from = kind == "damaged" ? 100 : 4096;
        QVERIFY(bytes.size() > from);
        bytes.replace(from, bytes.size() - from, QByteArray(bytes.size() - from, '\xA5'));
        f.seek(0);
        f.write(bytes);
    } else if (kind == "notable") {
        runSql(path, {"CREATE TABLE Kunde (ID INTEGER)"});
    } else if (kind == "columns") {
        runSql(path, {"CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER, Vorname TEXT, "
                      "Anrede TEXT, Nachname TEXT, KundenNummer TEXT, Preis REAL, "
                      "Bemerkung TEXT, Am TEXT, Von INTEGER)"});
    } else if (kind == "twice" || kind == "huge" || kind == "zero") {
        const QString id = kind == "twice" ? "2" : kind == "huge" ? "4294967296" : "0";
        runSql(path, {"CREATE TABLE Kunden (ID INTEGER, Active INTEGER, Anrede TEXT, Vorname TEXT, "
                      "Nachname TEXT, KundenNummer TEXT, Preis REAL, Bemerkung TEXT, Am TEXT, "
                      "Von INTEGER)",
                      "INSERT INTO Kunden (ID, Active, Von) VALUES (2, 1, 0)",
                      "INSERT INTO Kunden (ID, Active, Von) VALUES (" + id + ", 1, 0)"});
    } else if (kind == "fewer") {
        runSql(path, {"CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER, Anrede TEXT, "
                      "Vorname TEXT, Nachname TEXT)"});
    }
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
    runSql(env().dbPath(),
           {"CREATE TABLE kunden (id INTEGER PRIMARY KEY, active INTEGER, anrede TEXT, "
            "vorname TEXT, nachname TEXT, kundennummer TEXT, preis REAL, bemerkung TEXT, "
            "am TEXT, von INTEGER)",
            "INSERT INTO kunden VALUES (3, 1, 'Frau', 'Özlem', 'Yılmaz', 'K3', 12.5, NULL, "
            "'2024-02-29', 0)"});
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
    runSql(env().dbPath(), {"PRAGMA journal_mode=WAL"});
    QVERIFY(startup::start(env().folder()));
    QVERIFY(store::rs().Edit());
    QVERIFY(store::rs().setField("Vorname", "C"));
    QVERIFY(store::rs().Update());
    QVERIFY(!QFile::exists(env().dbPath() + "-wal"));
    QCOMPARE(readRows(env().dbPath()).first().Vorname, QString("C"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
