#include "support/customerwrites.h"
#include "support/fixture.h"
#include "support/sqlconnection.h"

#include "core/numbers/numbertext.h"
#include "core/store/database.h"
#include "core/store/fieldaccess.h"
#include "core/store/keycheck.h"
#include "core/store/repository.h"
#include "core/store/textpool.h"
#include "gui/widgets/storemessage.h"

#include <QFile>
#include <QTest>

#include <functional>

using store::repository;

namespace {

// A field of the record at this index, read as the windows read it.
QVariant field(int index, const char* name, qint32 ordinal = 0)
{
    return storemessage::field(repository(), index, QString::fromUtf8(name), ordinal);
}

} // namespace

// What a row does to the repository.
using Write = std::function<bool()>;
Q_DECLARE_METATYPE(Write)

class TestStore : public Fixture
{
    Q_OBJECT

private slots:
    void getSpaces_data();
    void getSpaces();
    void numberTexts_data();
    void numberTexts();
    void parseNumbers_data();
    void parseNumbers();

    void arenaTextsAreOrdinaryStrings_data();
    void arenaTextsAreOrdinaryStrings();
    void arenaTextsOwnTheirBlock();
    void keysOfARow_data();
    void keysOfARow();

    void emptyTableCountsZeroSilently();
    void getAnzahlCountsTheRecords();
    void fieldsByPositionAndName();
    void nullTextsReadEmpty();
    void readAfterLastRecordShowsReadError();
    void unknownFieldShowsReadError();
    void newRecordGoesToTheEndAndToTheFile();
    void editWritesThrough();
    void deleteWritesThroughAndNextRecordFollows();
    void recordFoundByIdAfterDeleteOfOthers();
    void refusedWriteLeavesCopyAndFile();
    void refusedWritesLeaveEverything_data();
    void refusedWritesLeaveEverything();
    void readOnlyFileOpensAndRefusesWrites_data();
    void readOnlyFileOpensAndRefusesWrites();
    void bulkOperations();
    void removingLinksClearsNullRecruitersToo();
};

void TestStore::getSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("blanks");
    QTest::newRow("shorter") << "abcde" << 10 << 5;
    QTest::newRow("exact width") << "abcdefghij" << 10 << 1;
    QTest::newRow("longer") << "abcdefghijklmno" << 13 << 1;
    QTest::newRow("width 0") << "abc" << 0 << 1;
    QTest::newRow("empty text") << "" << 10 << 10;
    QTest::newRow("umlauts count as one") << "Müller" << 20 << 14;
}

void TestStore::getSpaces()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, blanks);
    QCOMPARE(GetSpaces(text, qint16(width)), QString(blanks, QLatin1Char(' ')));
}

void TestStore::numberTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 7.0 << "7";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("decimal comma") << 2.5 << "2,5";
    QTest::newRow("no trailing zeros") << 12.10 << "12,1";
    QTest::newRow("15 digits") << 0.1 + 0.2 << "0,3";
    QTest::newRow("negative") << -3.25 << "-3,25";
    QTest::newRow("no thousands separator") << 1234567.5 << "1234567,5";
    QTest::newRow("large uses exponent") << 1e20 << "1E+20";
    QTest::newRow("small uses exponent") << 1.5e-7 << "1,5E-07";
}

void TestStore::numberTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numbertext::fromDouble(value), text);
    QString appended = QStringLiteral("x");
    numbertext::appendDouble(appended, value);
    QCOMPARE(appended, QStringLiteral("x") + text);
}

void TestStore::parseNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << "12,5" << true << 12.5;
    QTest::newRow("point") << "12.5" << true << 12.5;
    QTest::newRow("whole") << "7" << true << 7.0;
    QTest::newRow("blanks around") << " 3 " << true << 3.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("two commas") << "12,5,3" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("lone comma") << "," << false << 0.0;
}

void TestStore::parseNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const auto parsed = numbertext::toDouble(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestStore::arenaTextsAreOrdinaryStrings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("K-000017");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("umlauts") << QByteArray("Strauß Öztürk");
    QTest::newRow("no UTF-8") << QByteArray("Gr\xfc\xdf \xc3");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf"
                                                   "Anna \xef\xbb\xbf");
    QTest::newRow("four bytes, a lone surrogate")
        << QByteArray("\xf0\x9f\x98\x80 \xed\xa0\x80 \xc0\x80");
    QTest::newRow("longer than a block") << QByteArray(300000, 'x');
}

// A text from the arena is what QString::fromUtf8 makes of the bytes, in
// every way a caller can tell, and ends with the zero that utf16() promises.
void TestStore::arenaTextsAreOrdinaryStrings()
{
    QFETCH(QByteArray, bytes);
    const QString expected = QString::fromUtf8(bytes);
    QString text;
    {
        store::TextArena arena;
        arena.text("Herr", 4); // a neighbour in the block
        text = arena.text(bytes.constData(), int(bytes.size()));
        arena.text("Frau", 4);
    }
    QCOMPARE(text, expected);
    QCOMPARE(text.isNull(), expected.isNull());
    QCOMPARE(text.isEmpty(), expected.isEmpty());
    QCOMPARE(text.utf16()[text.size()], ushort(0));
    QCOMPARE(text.toUpper(), expected.toUpper());
}

// Texts of one block change apart, and the block lives as long as any of them.
void TestStore::arenaTextsOwnTheirBlock()
{
    QString first, second, third;
    {
        store::TextArena arena;
        store::TextPool pool(arena);
        first = arena.text("Anna", 4);
        second = pool.text("Bäcker", 7);
        third = arena.text("Carla", 5);
        QCOMPARE(pool.text("Bäcker", 7), second);
    }
    QString copy = first;
    copy[0] = u'E';
    first.append(QStringLiteral("-Lena")); // shared with its neighbours: copied out
    QCOMPARE(copy, QStringLiteral("Enna"));
    QCOMPARE(first, QStringLiteral("Anna-Lena"));
    QCOMPARE(second, QStringLiteral("Bäcker"));
    QCOMPARE(third, QStringLiteral("Carla"));
    second.clear();
    third.append(QStringLiteral(" Dorn")); // may now grow in its block
    QCOMPARE(third, QStringLiteral("Carla Dorn"));
    QCOMPARE(third.utf16()[third.size()], ushort(0));
}

// The one check of a row's ID and Von that the file's load, the report load
// and the server's rows share; its texts are what refuses a table.
void TestStore::keysOfARow_data()
{
    QTest::addColumn<bool>("idWhole");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<qint64>("von");
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<QString>("fault");
    const qint64 highest = 2147483647;
    QTest::newRow("the first row") << true << qint64(1) << qint64(0) << qint64(0) << QString();
    QTest::newRow("the widest keys") << true << highest << -highest - 1 << highest - 1 << QString();
    QTest::newRow("an ID that is no whole number") << false << qint64(0) << qint64(0) << qint64(0)
                                                   << "Die Spalte ID enthält keine ganze Zahl.";
    QTest::newRow("ID 0") << true << qint64(0) << qint64(0) << qint64(0)
                          << "Die Spalte ID enthält den Wert 0 außerhalb von 1 bis 2147483647.";
    QTest::newRow("an ID beyond 32 bits")
        << true << highest + 1 << qint64(0) << qint64(0)
        << "Die Spalte ID enthält den Wert 2147483648 außerhalb von 1 bis 2147483647.";
    QTest::newRow("the ID of the row before") << true << qint64(5) << qint64(0) << qint64(5)
                                              << "Die Spalte ID enthält den Wert 5 mehrfach.";
    QTest::newRow("an ID below the row before") << true << qint64(4) << qint64(0) << qint64(5)
                                                << "Die Spalte ID enthält den Wert 4 mehrfach.";
    QTest::newRow("a Von beyond 32 bits")
        << true << qint64(1) << highest + 1 << qint64(0)
        << "Die Spalte Von enthält den Wert 2147483648, der keine ID sein kann.";
    QTest::newRow("a Von below 32 bits")
        << true << qint64(1) << -highest - 2 << qint64(0)
        << "Die Spalte Von enthält den Wert -2147483649, der keine ID sein kann.";
    QTest::newRow("a bad ID before a bad Von")
        << true << qint64(0) << highest + 1 << qint64(0)
        << "Die Spalte ID enthält den Wert 0 außerhalb von 1 bis 2147483647.";
}

void TestStore::keysOfARow()
{
    QFETCH(bool, idWhole);
    QFETCH(qint64, id);
    QFETCH(qint64, von);
    QFETCH(qint64, previous);
    QFETCH(QString, fault);
    QCOMPARE(store::keyFault(idWhole, id, von, previous).error.description, fault);
}

void TestStore::emptyTableCountsZeroSilently()
{
    QVERIFY(env().createStore());
    QCOMPARE(GetAnzahl(repository()), 0);
}

void TestStore::getAnzahlCountsTheRecords()
{
    QVERIFY(
        env().createStore({customer(1, "A", "X"), customer(2, "B", "Y"), customer(5, "C", "Z")}));
    QCOMPARE(GetAnzahl(repository()), 3);
    QCOMPARE(field(0, "ID").toInt(), 1);
}

void TestStore::fieldsByPositionAndName()
{
    Kundensatz k = customer(4, "Jürgen", "Müller", 0, 12.5);
    k.Bemerkung = "Notiz";
    QVERIFY(env().createStore({k}));
    QCOMPARE(field(0, "", 3).toString(), QString("Jürgen"));
    QCOMPARE(field(0, "Vorname").toString(), QString("Jürgen"));
    QCOMPARE(field(0, "kundennummer").toString(), QString("K4"));
    QCOMPARE(field(0, "", 6).toDouble(), 12.5);
    QCOMPARE(field(0, "", 8).toDate(), QDate(2024, 1, 1));
    QCOMPARE(field(0, "Active").toBool(), true);
}

void TestStore::nullTextsReadEmpty()
{
    Kundensatz k = customer(1, "A", "B");
    k.Bemerkung = QString();
    k.Am = QDate();
    QVERIFY(env().createStore({k}));
    QCOMPARE(field(0, "Bemerkung").toString(), QString(""));
    QCOMPARE(field(0, "Am").toString(), QString(""));
}

void TestStore::readAfterLastRecordShowsReadError()
{
    QVERIFY(env().createStore({customer(1, "A", "B")}));
    // Each read shows the message again.
    rec().expect("Fehler beim Datenbank lesen ! Fehlernummer: 3021");
    rec().expect("Fehler beim Datenbank lesen ! Fehlernummer: 3021");
    QCOMPARE(field(1, "Vorname").toString(), QString(""));
    QCOMPARE(field(1, "Vorname").toInt(), 0);
    QCOMPARE(rec().shown().size(), 2);
    QCOMPARE(rec().shown().first().caption, QString("Kein aktueller Datensatz."));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
}

void TestStore::unknownFieldShowsReadError()
{
    QVERIFY(env().createStore({customer(1, "A", "B")}));
    rec().expect("Fehler beim Datenbank lesen ! Fehlernummer: 3265");
    rec().expect("Fehler beim Datenbank lesen ! Fehlernummer: 3265");
    QCOMPARE(field(0, "Telefon").toString(), QString(""));
    QCOMPARE(field(0, "", 12).toString(), QString(""));
}

void TestStore::newRecordGoesToTheEndAndToTheFile()
{
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y")}));
    QVERIFY(customerwrites::insert(
        {{"ID", 3}, {"Vorname", "Neu"}, {"Kundennummer", "K3"}, {"Am", QDate(2026, 12, 24)}}));
    QCOMPARE(GetAnzahl(repository()), 3);
    QCOMPARE(field(2, "Vorname").toString(), QString("Neu"));
    const QList<Kundensatz> file = readRows(env().dbPath());
    QCOMPARE(file.size(), 3);
    QCOMPARE(file.last().KundenNummer, QString("K3"));
    QCOMPARE(file.last().Am, QDate(2026, 12, 24));
    QCOMPARE(file.last().Active, true);
}

void TestStore::editWritesThrough()
{
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y")}));
    QVERIFY(customerwrites::update(1, {{"Preis", 9.75}, {"Active", false}}));
    QCOMPARE(field(1, "Preis").toDouble(), 9.75);
    const QList<Kundensatz> file = readRows(env().dbPath());
    QCOMPARE(file[1].Preis, 9.75);
    QCOMPARE(file[1].Active, false);
    QCOMPARE(file[0].Preis, 0.0);
}

void TestStore::deleteWritesThroughAndNextRecordFollows()
{
    QVERIFY(
        env().createStore({customer(1, "A", "X"), customer(2, "B", "Y"), customer(3, "C", "Z")}));
    QVERIFY(customerwrites::remove(1));
    QCOMPARE(field(1, "ID").toInt(), 3);
    QCOMPARE(GetAnzahl(repository()), 2);
    QCOMPARE(readRows(env().dbPath()).size(), 2);
}

void TestStore::recordFoundByIdAfterDeleteOfOthers()
{
    QVERIFY(
        env().createStore({customer(1, "A", "X"), customer(2, "B", "Y"), customer(3, "C", "Z")}));
    QVERIFY(customerwrites::remove(0));
    const int index = repository().indexOfId(3);
    QCOMPARE(index, 1);
    QCOMPARE(field(index, "Vorname").toString(), QString("C"));
}

void TestStore::refusedWriteLeavesCopyAndFile()
{
    QVERIFY(env().createStore({customer(1, "A", "X")}));
    rec().expectStartingWith("Fehler beim Datenbank schreiben ! Fehlernummer: ");
    // longer than the column
    QVERIFY(!customerwrites::update(0, {{"Anrede", QString(11, QLatin1Char('x'))}}));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QCOMPARE(field(0, "Anrede").toString(), QString("Herr"));
    QCOMPARE(readRows(env().dbPath()).first().Anrede, QString("Herr"));
}

void TestStore::refusedWritesLeaveEverything_data()
{
    QTest::addColumn<Write>("write"); // true when the write went through
    QTest::newRow("new record") << Write([] {
        return bool(customerwrites::insert({{"Vorname", "Neu"}}));
    });
    QTest::newRow("change") << Write([] {
        return bool(customerwrites::update(0, {{"Vorname", "Neu"}}));
    });
    QTest::newRow("delete") << Write([] { return bool(customerwrites::remove(0)); });
    QTest::newRow("delete all") << Write(
        [] { return bool(customerwrites::told(repository().deleteAll())); });
    QTest::newRow("remove all links")
        << Write([] { return bool(customerwrites::told(repository().clearAllLinks())); });
}

// The file refuses every change (as a locked or read-only file would, also
// for root): the message shows the engine's number, copy and file stay.
void TestStore::refusedWritesLeaveEverything()
{
    QFETCH(Write, write);
    QVERIFY(env().createStore({customer(1, "A", "X"), customer(2, "B", "Y", 1)}));
    {
        SqlConnection other(env().dbPath());
        for (const char* event : {"INSERT", "UPDATE", "DELETE"})
            QVERIFY(other.exec(QString("CREATE TRIGGER refuse_%1 BEFORE %1 ON Kunden "
                                       "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")
                                   .arg(event)));
    }
    const QList<Kundensatz> fileBefore = readRows(env().dbPath());

    rec().expectStartingWith("Fehler beim Datenbank schreiben ! Fehlernummer: 1811\n\n");
    const bool ok = write();
    QVERIFY(!ok);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    // The German reason stands in the body below the number, and in the caption.
    QCOMPARE(rec().shown().first().text,
             "Fehler beim Datenbank schreiben ! Fehlernummer: 1811\n\n" +
                 rec().shown().first().caption);
    QCOMPARE(repository().count(), 2);
    QCOMPARE(repository().records()[0].Vorname, QString("A"));
    QCOMPARE(repository().records()[1].Von, 1);
    const QList<Kundensatz> fileAfter = readRows(env().dbPath());
    QCOMPARE(fileAfter.size(), fileBefore.size());
    QCOMPARE(fileAfter[1].Von, 1);
}

void TestStore::readOnlyFileOpensAndRefusesWrites_data()
{
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestStore::readOnlyFileOpensAndRefusesWrites()
{
    QFETCH(bool, folderReadOnly);
    if (geteuid() == 0)
        QSKIP("root writes to read-only files");
    QVERIFY(env().createStore({customer(1, "A", "X")}));
    repository().close();
    if (folderReadOnly)
        QFile::setPermissions(env().folder(), QFile::ReadOwner | QFile::ExeOwner);
    else
        QFile::setPermissions(env().dbPath(), QFile::ReadOwner);
    QVERIFY(env().open());
    QCOMPARE(GetAnzahl(repository()), 1);
    rec().expectStartingWith("Fehler beim Datenbank schreiben ! Fehlernummer: ");
    const bool written = bool(customerwrites::update(0, {{"Vorname", "B"}}));
    QFile::setPermissions(env().folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QCOMPARE(field(0, "Vorname").toString(), QString("A"));
    QCOMPARE(readRows(env().dbPath()).first().Vorname, QString("A"));
}

void TestStore::bulkOperations()
{
    QVERIFY(env().createStore(
        {customer(1, "A", "X"), customer(2, "B", "Y", 1), customer(3, "C", "Z", 2)}));
    QVERIFY(repository().clearAllLinks());
    for (const Kundensatz& k : readRows(env().dbPath()))
        QCOMPARE(k.Von, 0);
    QCOMPARE(repository().records()[2].Von, 0);
    QCOMPARE(repository().records()[2].Am, QDate(2024, 1, 1));
    QVERIFY(repository().deleteAll());
    QCOMPARE(GetAnzahl(repository()), 0);
    QVERIFY(readRows(env().dbPath()).isEmpty());
}

// A table made without the checks may hold no recruiter as NULL; afterwards
// the file says 0 as the copy does.
void TestStore::removingLinksClearsNullRecruitersToo()
{
    {
        SqlConnection c(env().dbPath());
        QVERIFY(c.exec("CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER, Anrede TEXT, "
                       "Vorname TEXT, Nachname TEXT, KundenNummer TEXT, Preis REAL, "
                       "Bemerkung TEXT, Am TEXT, Von INTEGER)"));
        QVERIFY(c.exec("INSERT INTO Kunden (ID, Active, Von) VALUES (1, 1, NULL), (2, 1, 1)"));
    }
    QVERIFY(env().open());
    QVERIFY(repository().clearAllLinks());
    SqlConnection check(env().dbPath());
    QCOMPARE(check.value("SELECT count(*) FROM Kunden WHERE Von IS NOT 0").toInt(), 0);
}

QTEST_MAIN(TestStore)
#include "tst_store.moc"
