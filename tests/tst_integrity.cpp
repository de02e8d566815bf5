#include "support/fixture.h"
#include "support/sqlconnection.h"
#include "support/widgets.h"

#include "app/startup.h"
#include "core/messages/catalogue.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/windows/windows.h"

#include <QCheckBox>
#include <QDir>
#include <QSqlQuery>
#include <QTest>

#include <functional>

using namespace widgets;

using KvStep = std::function<void(Form_KV*)>;
Q_DECLARE_METATYPE(KvStep)

namespace {

const QString Gespeichert = QStringLiteral("Änderungen wurden gespeichert !");
const QString LoeschenFrage = QStringLiteral("Soll nun wirklich Kunde gelöscht werden ?");
const QString Inzwischen =
    QStringLiteral("Der Kunde wurde inzwischen von einem anderen Programm geändert oder gelöscht. "
                   "Es wurde nichts gespeichert; die Listen werden neu eingelesen.");

const QString LongBemerkung(100000, QLatin1Char('b'));

// A table made by another program, without the checks, holding one value
// that does not fit its column in each row but the first: Preis, Active,
// Von, Am, two overlong texts, a name whose bytes are no UTF-8.
QStringList oddRows()
{
    return {
        "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Active INTEGER NOT NULL DEFAULT 1, "
        "Anrede TEXT, Vorname TEXT, Nachname TEXT, KundenNummer TEXT, "
        "Preis REAL NOT NULL DEFAULT 0, Bemerkung TEXT, Am TEXT, Von INTEGER NOT NULL DEFAULT 0)",
        "INSERT INTO Kunden VALUES (1, 1, '', 'Anna', 'Adler', 'K1', 12.5, NULL, '2024-01-01', 0)",
        "INSERT INTO Kunden VALUES (2, 1, 'Herr', 'Bernd', 'Berg', 'K2', '12,5', 'x', "
        "'2024-01-02', 1)",
        "INSERT INTO Kunden VALUES (3, 'ja', 'Frau', 'Carla', 'Christ', 'K3', 3, 'x', "
        "'2024-01-03', 1)",
        "INSERT INTO Kunden VALUES (4, 1, 'Herr', 'Dirk', 'Dach', 'K4', 4, 'x', '2024-01-04', "
        "'1abc')",
        "INSERT INTO Kunden VALUES (5, 1, 'Frau', 'Eva', 'Eck', 'K5', 5, 'x', '31.12.2024', 0)",
        "INSERT INTO Kunden VALUES (6, 1, 'Herr', 'Friedrich-Wilhelm-Xyz', 'Fink', 'K6', 6, "
        "printf('%.100000c', 'b'), '2024-01-06', 0)",
        "INSERT INTO Kunden VALUES (7, 1, 'Frau', 'Gabi', CAST(X'47FC6E746865' AS TEXT), 'K7', 7, "
        "'x', '2024-01-07', 0)"};
}

// The 21-character first name of customer 6.
const QString LongVorname = QStringLiteral("Friedrich-Wilhelm-Xyz");

// Every row of the file with the storage class and bytes of each value.
QStringList rawRows(const QString& path)
{
    SqlConnection c(path);
    QStringList columns;
    for (int i = 0; i < kunden::FieldCount; ++i)
        columns << QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(kunden::columnName(i));
    QSqlQuery q(c.db());
    QStringList rows;
    if (!q.exec("SELECT " + columns.join(" || '|' || ") + " FROM Kunden ORDER BY ID"))
        return {"unreadable"};
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

// The storage class and bytes that an SQL literal stores in a column of
// that affinity.
QString rawValue(const QString& literal, const QString& affinity)
{
    SqlConnection c(":memory:");
    c.exec("CREATE TABLE t (v " + affinity + ")");
    c.exec("INSERT INTO t VALUES (" + literal + ")");
    return c.scalar("SELECT typeof(v) || ':' || hex(v) FROM t");
}

int rowOf(qint32 id)
{
    return store::repository().indexOfId(id);
}

void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

QStringList listTexts(QListView* view)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, 0).data().toString();
    return texts;
}

} // namespace

class TestIntegrity : public Fixture
{
    Q_OBJECT

private slots:
    void newStoreRefusesOddValues_data();
    void newStoreRefusesOddValues();
    void openReportsOddValuesOnce_data();
    void openReportsOddValuesOnce();
    void oddValuesShownWhole();
    void overlongTextTakesNoMoreTyping();
    void untouchedSaveChangesNoByte();
    void changedFieldChangesOnlyItsColumn_data();
    void changedFieldChangesOnlyItsColumn();
    void staleWriteRefused_data();
    void staleWriteRefused();
    void oddValueGuardsItsField_data();
    void oddValueGuardsItsField();
};

void TestIntegrity::newStoreRefusesOddValues_data()
{
    QTest::addColumn<QString>("values"); // Preis, Bemerkung, Am
    QTest::newRow("Preis as text") << "'12,5', NULL, NULL";
    QTest::newRow("Am not a date") << "1, NULL, '31.12.2024'";
    QTest::newRow("Am with a time") << "1, NULL, '2024-12-31 10:00'";
}

void TestIntegrity::newStoreRefusesOddValues()
{
    QFETCH(QString, values);
    const store::Result made = store::createStoreFile(env().dbPath());
    QVERIFY2(made, qPrintable(made.error.description));
    SqlConnection other(env().dbPath());
    QSqlQuery q(other.db());
    QVERIFY(
        q.exec("INSERT INTO Kunden VALUES (1, 1, 'A', 'B', 'C', 'K', 2.5, NULL, '2024-12-31', 0)"));
    QVERIFY(!q.exec("INSERT INTO Kunden VALUES (2, 1, 'A', 'B', 'C', 'K', " + values + ", 0)"));
    QCOMPARE(other.scalar("SELECT count(*) FROM Kunden"), QString("1"));
}

void TestIntegrity::openReportsOddValuesOnce_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("report"); // after "In der Datei <path> "
    QTest::newRow("several") << oddRows()
                             << "passen 7 Werte bei 6 Kunden nicht zu ihrer Spalte: ID 2 (Preis), "
                                "ID 3 (Active), ID 4 (Von), ID 5 (Am), ID 6 (Vorname, Bemerkung) "
                                "und weitere. Die Werte bleiben so, wie sie gespeichert sind; "
                                "bitte berichtigen Sie sie.";
    QTest::newRow("one") << (oddRows().mid(0, 2) << "UPDATE Kunden SET Anrede = 'Herr Doktor X'")
                         << "passt 1 Wert nicht zu seiner Spalte: ID 1 (Anrede). Er bleibt so, wie "
                            "er gespeichert ist; bitte berichtigen Sie ihn.";
}

// The start-up names what does not fit once, before the main window, and
// the file stays as it is.
void TestIntegrity::openReportsOddValuesOnce()
{
    QFETCH(QStringList, sql);
    QFETCH(QString, report);
    QVERIFY(runSql(env().dbPath(), sql));
    const QStringList before = rawRows(env().dbPath());
    rec().expect("In der Datei " + QDir::toNativeSeparators(env().dbPath()) + " " + report);
    QVERIFY(startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QCOMPARE(rawRows(env().dbPath()), before);
    // The lists and refunds read them converted, as ever.
    if (store::repository().count() > 2) {
        QCOMPARE(store::repository().records()[rowOf(2)].Preis, 12.0);
        QCOMPARE(store::repository().records()[rowOf(3)].Active, false);
        QCOMPARE(store::repository().records()[rowOf(4)].Von, 1);
    }
}

void TestIntegrity::oddValuesShownWhole()
{
    QVERIFY(runSql(env().dbPath(), oddRows()));
    QVERIFY(env().open());
    Form_KV* kv = openKv(env());
    const struct
    {
        qint32 id;
        int box;
        QString text;
    } cases[] = {
        {1, 2, ""},          {1, 6, "12,5"},        {1, 8, "01.01.2024"},
        {2, 6, "12,5"},      {4, 9, "Anna Adler"},  {5, 8, "31.12.2024"},
        {6, 3, LongVorname}, {6, 7, LongBemerkung}, {7, 4, QString::fromUtf8("G\xEF\xBF\xBDnthe")},
    };
    for (const auto& c : cases) {
        clickRow(kv, rowOf(c.id));
        QCOMPARE(box(kv, c.box)->text(), c.text);
    }
    clickRow(kv, rowOf(3));
    QVERIFY(child<QCheckBox>(kv, "Check_Aktiv")->isChecked()); // 'ja' reads as not active
}

// A box holding more than its limit takes nothing more, also after a part
// was deleted, until the text is back within the limit.
void TestIntegrity::overlongTextTakesNoMoreTyping()
{
    QVERIFY(runSql(env().dbPath(), oddRows()));
    QVERIFY(env().open());
    Form_KV* kv = openKv(env());
    clickRow(kv, rowOf(6));
    QLineEdit* vorname = box(kv, 3);
    vorname->setFocus();
    vorname->end(false);
    QTest::keyClick(vorname, 'q');
    QCOMPARE(vorname->text(), LongVorname);
    vorname->setCursorPosition(9);
    QTest::keyClick(vorname, Qt::Key_Backspace);
    QCOMPARE(vorname->text(), "Friedric-Wilhelm-Xyz");
    QCOMPARE(vorname->cursorPosition(), 8);
    QTest::keyClick(vorname, 'h');
    QCOMPARE(vorname->text(), "Friedric-Wilhelm-Xyz");
    QTest::keyClick(vorname, Qt::Key_Backspace);
    QTest::keyClicks(vorname, "hh");
    QCOMPARE(vorname->text(), "Friedrih-Wilhelm-Xyz");
}

void TestIntegrity::untouchedSaveChangesNoByte()
{
    QVERIFY(runSql(env().dbPath(), oddRows()));
    QVERIFY(env().open());
    const QStringList before = rawRows(env().dbPath());
    Form_KV* kv = openKv(env());
    for (qint32 id = 1; id <= 7; ++id) {
        clickRow(kv, rowOf(id));
        rec().expect(Gespeichert);
        click(kv, "Cmd_Andern");
        QVERIFY2(rec().verify(), qPrintable(rec().problems()));
        QCOMPARE(rawRows(env().dbPath()), before);
    }
}

void TestIntegrity::changedFieldChangesOnlyItsColumn_data()
{
    QTest::addColumn<qint32>("id");
    QTest::addColumn<KvStep>("change");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("stored"); // the SQL literal now stored there

    const auto retypeBox = [](int index, const QString& text) {
        return KvStep([index, text](Form_KV* kv) { retype(box(kv, index), text); });
    };
    const KvStep toggleAktiv = [](Form_KV* kv) {
        QTest::mouseClick(child<QCheckBox>(kv, "Check_Aktiv"), Qt::LeftButton);
    };
    QTest::newRow("Vorname beside an empty Anrede and a null Bemerkung")
        << 1 << retypeBox(3, "Anne") << int(kunden::Vorname) << "'Anne'";
    QTest::newRow("Preis that was a text")
        << 2 << retypeBox(6, "13") << int(kunden::Preis) << "13.0";
    QTest::newRow("Anrede beside a text Preis")
        << 2 << retypeBox(2, "Frau") << int(kunden::Anrede) << "'Frau'";
    QTest::newRow("Active that was 'ja'") << 3 << toggleAktiv << int(kunden::Active) << "1";
    QTest::newRow("Von that was '1abc'")
        << 4 << KvStep([](Form_KV* kv) { click(kv, "Cmd_Clear"); }) << int(kunden::Von) << "0";
    QTest::newRow("Bemerkung beside an odd Am")
        << 5 << retypeBox(7, "neu") << int(kunden::Bemerkung) << "'neu'";
    QTest::newRow("overlong Vorname shortened")
        << 6 << retypeBox(3, "Fritz") << int(kunden::Vorname) << "'Fritz'";
    QTest::newRow("Anrede beside a name that is no UTF-8")
        << 7 << retypeBox(2, "Dr.") << int(kunden::Anrede) << "'Dr.'";
}

void TestIntegrity::changedFieldChangesOnlyItsColumn()
{
    QFETCH(qint32, id);
    QFETCH(KvStep, change);
    QFETCH(int, column);
    QFETCH(QString, stored);
    QVERIFY(runSql(env().dbPath(), oddRows()));
    QVERIFY(env().open());
    const QStringList before = rawRows(env().dbPath());
    Form_KV* kv = openKv(env());
    clickRow(kv, rowOf(id));
    change(kv);
    rec().expect(Gespeichert);
    click(kv, "Cmd_Andern");
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));

    QStringList expected = before;
    QStringList fields = expected[id - 1].split('|');
    const QString affinity = column == kunden::Preis                             ? "REAL"
                             : column == kunden::Active || column == kunden::Von ? "INTEGER"
                                                                                 : "TEXT";
    fields[column] = rawValue(stored, affinity);
    expected[id - 1] = fields.join('|');
    QCOMPARE(rawRows(env().dbPath()), expected);
}

void TestIntegrity::staleWriteRefused_data()
{
    QTest::addColumn<QString>("other");     // what another program did meanwhile
    QTest::addColumn<KvStep>("write");      // what the window then does to customer 2
    QTest::addColumn<QStringList>("names"); // the Vorname column afterwards

    const KvStep untouchedSave = [](Form_KV* kv) { click(kv, "Cmd_Andern"); };
    const KvStep changedSave = [](Form_KV* kv) {
        retype(box(kv, 7), "von hier");
        click(kv, "Cmd_Andern");
    };
    const KvStep remove = [](Form_KV* kv) { click(kv, "Cmd_Loschen"); };
    const QString deleted = "DELETE FROM Kunden WHERE ID = 2";
    const QString ignoring = "CREATE TRIGGER ignoring BEFORE UPDATE ON Kunden BEGIN "
                             "SELECT RAISE(IGNORE); END";
    const QStringList afterDelete{"Anna", "Carl"};
    const QStringList unchanged{"Anna", "Bernd", "Carl"};
    QTest::newRow("deleted, then saved") << deleted << changedSave << afterDelete;
    QTest::newRow("deleted, then saved untouched") << deleted << untouchedSave << afterDelete;
    QTest::newRow("deleted, then deleted") << deleted << remove << afterDelete;
    QTest::newRow("a trigger ignores the update") << ignoring << changedSave << unchanged;
}

// Another program on the same file deleted the customer shown, or a trigger
// let the update pass untouched: the window writes nothing, says so and
// shows the file's rows anew, in both customer lists. (A change of his
// fields is refused only where the window writes: tst_desks.)
void TestIntegrity::staleWriteRefused()
{
    QFETCH(QString, other);
    QFETCH(KvStep, write);
    QFETCH(QStringList, names);
    QVERIFY(env().createStore({customer(1, "Anna", "Adler"), customer(2, "Bernd", "Berg"),
                               customer(3, "Carl", "Christ")}));
    Form_KV* kv = openKv(env());
    Form_Abrechnung* accounting = openAccounting(env());
    clickRow(kv, 1);
    QVERIFY(runSql(env().dbPath(), {other}));
    const QStringList fileBefore = rawRows(env().dbPath());

    if (QByteArray(QTest::currentDataTag()).endsWith("deleted"))
        rec().expect(LoeschenFrage, messages::Answer::Yes);
    rec().expect(Inzwischen);
    write(kv);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().last().icon, messages::Icon::Warning);
    QCOMPARE(rawRows(env().dbPath()), fileBefore);

    QStringList copy;
    for (const Kundensatz& k : store::repository().records())
        copy << k.Vorname;
    QCOMPARE(copy, names);
    const QStringList rows = listTexts(list(kv));
    QCOMPARE(rows.size(), names.size());
    QVERIFY2(rows[1].contains(names[1]), qPrintable(rows[1]));
    QCOMPARE(listTexts(list(accounting)), rows);
    QCOMPARE(selectedRow(kv), 0);
}

void TestIntegrity::oddValueGuardsItsField_data()
{
    QTest::addColumn<qint32>("id");
    QTest::addColumn<QString>("other"); // what another program does meanwhile
    QTest::addColumn<KvStep>("write");
    QTest::addColumn<QString>("message"); // after the question of a delete
    QTest::addColumn<QString>("changed"); // the column changed by the window, "" for none
    QTest::addColumn<QString>("literal"); // the SQL literal it now holds

    const auto retyped = [](int index, const QString& text) {
        return KvStep([index, text](Form_KV* kv) {
            retype(box(kv, index), text);
            click(kv, "Cmd_Andern");
        });
    };
    const KvStep remove = [](Form_KV* kv) { click(kv, "Cmd_Loschen"); };
    const QString preis = "UPDATE Kunden SET Preis = '13,5' WHERE ID = 2";
    QTest::newRow("a text Preis changed there, typed here")
        << 2 << preis << retyped(6, "14")
        << messages::text::fieldsChangedMeanwhile({"Preis"}, {"13,5"}, {"14"}) << ""
        << "";
    QTest::newRow("a text Preis as shown, typed here")
        << 2 << "UPDATE Kunden SET Bemerkung = 'y' WHERE ID = 2" << retyped(6, "14") << Gespeichert
        << "Preis"
        << "14.0";
    QTest::newRow("a text Preis changed there, deleted here")
        << 2 << preis << remove << messages::text::fieldsChangedMeanwhile({"Preis"}, {"13,5"}, {})
        << ""
        << "";
    QTest::newRow("a name that is no UTF-8 as shown, typed here")
        << 7 << "UPDATE Kunden SET Anrede = 'Dr.' WHERE ID = 7" << retyped(4, "Gunther")
        << Gespeichert << "Nachname"
        << "'Gunther'";
}

// The file's values that the record cannot give back guard a write as they
// are stored: one changed there refuses the write, and the box then shows
// it as stored; one as shown lets it through.
void TestIntegrity::oddValueGuardsItsField()
{
    QFETCH(qint32, id);
    QFETCH(QString, other);
    QFETCH(KvStep, write);
    QFETCH(QString, message);
    QFETCH(QString, changed);
    QFETCH(QString, literal);
    QVERIFY(runSql(env().dbPath(), oddRows()));
    QVERIFY(env().open());
    Form_KV* kv = openKv(env());
    clickRow(kv, rowOf(id));
    QVERIFY(runSql(env().dbPath(), {other}));
    QStringList expected = rawRows(env().dbPath());

    if (QByteArray(QTest::currentDataTag()).contains("deleted"))
        rec().expect(LoeschenFrage, messages::Answer::Yes);
    rec().expect(message);
    write(kv);
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    if (changed.isEmpty()) {
        QCOMPARE(selectedRow(kv), rowOf(id));
        QCOMPARE(box(kv, 6)->text(), QString("13,5"));
    } else {
        const int column = kunden::columnOf(changed);
        QStringList fields = expected[id - 1].split('|');
        fields[column] = rawValue(literal, column == kunden::Preis ? "REAL" : "TEXT");
        expected[id - 1] = fields.join('|');
    }
    QCOMPARE(rawRows(env().dbPath()), expected);
}

QTEST_MAIN(TestIntegrity)
#include "tst_integrity.moc"
