// Damaged stores and failed file operations: every way in refuses with a
// German reason and leaves the file as it was, byte for byte.
#include "support/customerwrites.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/oldtable.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "app/startup.h"
#include "core/import/conversion.h"
#include "core/store/database.h"
#include "core/store/fieldaccess.h"
#include "core/store/repository.h"
#include "core/store/rulecheck.h"
#include "testkit/generatedstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

using store::repository;

namespace {

constexpr int Customers = 400; // enough for a table of several pages

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Words of the engine's or the system's English messages.
bool looksEnglish(const QString& text)
{
    static const QRegularExpression words(
        QStringLiteral("\\b(the|is|not|no|such|file|database|disk|image|malformed|error|unable|"
                       "denied|space|left|device|readonly|attempt|write|read)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(text).hasMatch();
}

int pageSizeOf(const QByteArray& file)
{
    const int size = quint8(file[16]) << 8 | quint8(file[17]);
    return size == 1 ? 65536 : size;
}

// A leaf page of the table Kunden with rows, in the middle of its leaves, as
// the engine's page statistics name them: the tables beside it have pages of
// their own, and the schema takes several.
int kundenLeaf(const QString& path)
{
    SqlConnection c(path);
    const QStringList pages =
        c.scalar(QStringLiteral("SELECT group_concat(pageno) FROM (SELECT pageno FROM dbstat "
                                "WHERE name = 'Kunden' AND pagetype = 'leaf' AND ncell > 0 "
                                "ORDER BY pageno)"))
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    return pages.isEmpty() ? 0 : pages[pages.size() / 2].toInt();
}

quint32 big32(const QByteArray& file, qsizetype at)
{
    return quint32(quint8(file[at])) << 24 | quint32(quint8(file[at + 1])) << 16 |
           quint32(quint8(file[at + 2])) << 8 | quint32(quint8(file[at + 3]));
}

// The store with one kind of damage. The cell count and the free list are
// damage that reading the table does not notice: without the engine's check
// such a store opens with customers missing, or takes damaged pages for new
// rows.
QByteArray damage(QByteArray file, int leafPage, const QString& kind)
{
    const int pageSize = pageSizeOf(file);
    if (kind == QLatin1String("cut"))
        return file.left(pageSize + 1);
    const qsizetype leaf = qsizetype(leafPage - 1) * pageSize;
    if (kind == QLatin1String("flipped cell pointer")) {
        // The high byte of the first cell's offset: the cell lies outside the page.
        file[leaf + 8] = char(file[leaf + 8] ^ 0xFF);
    } else if (kind == QLatin1String("flipped cell count")) {
        // One bit less in the page's number of cells: its last rows vanish.
        const quint8 low = quint8(file[leaf + 4]);
        file[leaf + 4] = char(low & (low - 1));
    } else if (kind == QLatin1String("zeroed page")) {
        file.replace(leaf, pageSize, QByteArray(pageSize, '\0'));
    } else if (kind == QLatin1String("broken free list")) {
        const qsizetype trunk = qsizetype(big32(file, 32) - 1) * pageSize;
        file.replace(trunk, pageSize, QByteArray(pageSize, '\0'));
    }
    return file;
}

} // namespace

class TestDamaged : public Fixture
{
    Q_OBJECT

private slots:
    void init();

    void startUpRefuses_data() { damages(); }
    void startUpRefuses();
    void everyToolCommandRefuses_data() { damages(); }
    void everyToolCommandRefuses();

    void exportRefusesAnIdThatIsNoWholeNumber_data();
    void exportRefusesAnIdThatIsNoWholeNumber();
    void exportWritesOddValuesAsStored();

    void rulesReadFromTheTable_data();
    void rulesReadFromTheTable();
    void rowsTestedInPartsAsTheEngineTestsThem_data();
    void rowsTestedInPartsAsTheEngineTestsThem();

    void fileFailuresGiveGermanReasons();
    void storeDeletedWhileOpenIsNotCalledReadOnly();
    void importFailsWhenItsReportCannotBeWritten_data();
    void importFailsWhenItsReportCannotBeWritten();

private:
    void damages();
    // Puts the damaged store in place as Daten.mdb, after making sure that
    // the engine's own full check sees the damage.
    void makeDamagedStore(const QString& kind);
    QString expectedDetail(const QString& kind) const;

    QByteArray m_whole;
    int m_leaf = 0;             // the page of Kunden that the damage hits
    QByteArray m_withFreePages; // the same after deleting the second half
    QByteArray m_brokenRule;    // a customer whose Active the table's check forbids
};

void TestDamaged::init()
{
    Fixture::init();
    if (!m_whole.isEmpty())
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.mdb"));
    const store::Result made = testkit::createGeneratedStore(path, Customers);
    QVERIFY2(made, qPrintable(made.error.description));
    m_whole = fileContents(path);
    QVERIFY(m_whole.size() / pageSizeOf(m_whole) >= 6);
    m_leaf = kundenLeaf(path);
    QVERIFY(m_leaf > 2);
    const qsizetype leaf = qsizetype(m_leaf - 1) * pageSizeOf(m_whole);
    QVERIFY(quint8(m_whole[leaf + 4]) != 0); // a cell count with a bit to lose
    const QString rule = dir.filePath(QStringLiteral("rule.mdb"));
    QVERIFY(QFile::copy(path, rule));
    {
        SqlConnection c(rule);
        QVERIFY(c.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1")));
        QVERIFY(c.exec(QStringLiteral("UPDATE Kunden SET Active = 5 WHERE ID = 7")));
    }
    m_brokenRule = fileContents(rule);
    {
        SqlConnection c(path);
        QVERIFY(c.exec(QStringLiteral("DELETE FROM Kunden WHERE ID > %1").arg(Customers / 2)));
    }
    m_withFreePages = fileContents(path);
    QVERIFY(big32(m_withFreePages, 36) >= 2); // free pages
}

void TestDamaged::damages()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"cut", "flipped cell pointer", "flipped cell count", "zeroed page",
                             "broken free list", "value against the table's rule"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestDamaged::makeDamagedStore(const QString& kind)
{
    const QByteArray damaged =
        kind == QLatin1String("broken free list") ? damage(m_withFreePages, m_leaf, kind)
        : kind.startsWith(QLatin1String("value")) ? m_brokenRule
                                                  : damage(m_whole, m_leaf, kind);
    QVERIFY(damaged != m_whole);
    QTemporaryDir probe;
    const QString probePath = probe.filePath(QStringLiteral("probe.mdb"));
    QVERIFY(writeFile(probePath, damaged));
    {
        SqlConnection c(probePath);
        const QVariant verdict = c.value(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY2(verdict.toString() != QLatin1String("ok"),
                 "the engine cannot see this damage; the case would pass without checking");
    }
    QVERIFY(writeFile(env().dbPath(), damaged));
}

QString TestDamaged::expectedDetail(const QString& kind) const
{
    const int pageSize = pageSizeOf(m_whole);
    const qsizetype pages = m_whole.size() / pageSize;
    if (kind == QLatin1String("cut"))
        return QStringLiteral("Die Datenbankdatei ist beschädigt. Die Datei ist abgeschnitten: Sie "
                              "hat %1 Bytes, ihr Kopf nennt %2 Seiten zu %3 Bytes.")
            .arg(pageSize + 1)
            .arg(pages)
            .arg(pageSize);
    if (kind == QLatin1String("broken free list"))
        return QStringLiteral("Die Datenbankdatei ist beschädigt. Die Liste der freien Seiten ist "
                              "fehlerhaft");
    if (kind.startsWith(QLatin1String("value")))
        return QStringLiteral("Die Datenbankdatei ist beschädigt. Ein Wert der Tabelle Kunden "
                              "verletzt eine ihrer Regeln.");
    return QStringLiteral("Die Datenbankdatei ist beschädigt. Seite %1 von %2 ist fehlerhaft")
        .arg(m_leaf)
        .arg(pages);
}

void TestDamaged::startUpRefuses()
{
    QFETCH(QString, kind);
    makeDamagedStore(kind);
    const QByteArray before = fileContents(env().dbPath());
    const QStringList filesBefore = filesIn(env().folder());

    const QString file = QDir::toNativeSeparators(env().dbPath());
    rec().expectStartingWith(QStringLiteral("Die Datei %1 ist beschädigt oder kann nicht gelesen "
                                            "werden: ")
                                 .arg(file));
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message shown = rec().shown().first();
    QVERIFY2(shown.text.contains(expectedDetail(kind)), qPrintable(shown.text));
    QVERIFY(shown.text.endsWith(QLatin1String(". Programm wird beendet !")));
    QCOMPARE(shown.icon, messages::Icon::Critical);
    QVERIFY(!repository().isOpen());
    QVERIFY(fileContents(env().dbPath()) == before);
    QCOMPARE(filesIn(env().folder()), filesBefore);

    // Directly, as the start-up calls it: the same refusal.
    const store::OpenResult r = OpenDatenbank(env().folder());
    QCOMPARE(r.status, store::OpenStatus::Damaged);
    QVERIFY(openFailureText(r) == shown.text);
    QVERIFY(!repository().isOpen());
    QVERIFY(fileContents(env().dbPath()) == before);

    // The check that runs beside the reading of the rows refuses as the
    // check that runs before anything else does.
    store::OpenResult inOrder;
    {
        QSqlDatabase db;
        inOrder = store::openStoreFile(env().dbPath(), QStringLiteral("in-order"), db);
    }
    QCOMPARE(inOrder.status, r.status);
    QCOMPARE(inOrder.reason, r.reason);
    QVERIFY(fileContents(env().dbPath()) == before);
    QCOMPARE(filesIn(env().folder()), filesBefore);
}

void TestDamaged::everyToolCommandRefuses()
{
    QFETCH(QString, kind);
    makeDamagedStore(kind);
    const QString store = env().dbPath();
    const QString copy = env().path(QStringLiteral("kopie.mdb"));
    const QByteArray before = fileContents(store);
    const QStringList filesBefore = filesIn(env().folder());

    struct Call
    {
        QStringList args;
        const char* reason; // what stderr says besides the file's name
    };
    const Call calls[] = {
        {{"overview", store}, "ist beschädigt."},
        {{"overview", store, "--csv", "--rates", "7;4;3;2"}, "ist beschädigt."},
        {{"structure", store, "1"}, "ist beschädigt."},
        {{"export", store}, "ist beschädigt."},
        {{"backup", store, copy}, "ist beschädigt."},
        // The commands that do not read a store refuse to touch it.
        {{"import", store, copy}, "ist keine Jet-Datei."},
        {{"create", store}, "gibt es schon; sie wird nicht überschrieben."},
        {{"demo", store}, "gibt es schon; sie wird nicht überschrieben."},
    };
    for (const Call& call : calls) {
        const QString command = call.args.join(QLatin1Char(' '));
        const ToolRun run = runTool(call.args, env().path(QStringLiteral("config")));
        QVERIFY2(run.exitCode == 1, qPrintable(command + QStringLiteral(": ") + run.err));
        QVERIFY2(run.out.isEmpty(), qPrintable(command));
        const QString err = run.err.trimmed();
        QVERIFY2(err.startsWith(QStringLiteral("ravelon-db: Die Datei ") +
                                QDir::toNativeSeparators(store)),
                 qPrintable(command + QStringLiteral(": ") + err));
        QVERIFY2(err.contains(QString::fromUtf8(call.reason)),
                 qPrintable(command + QStringLiteral(": ") + err));
        if (QByteArray(call.reason).startsWith("ist beschädigt"))
            QVERIFY2(err.contains(expectedDetail(kind)), qPrintable(command + ": " + err));
        QVERIFY2(!looksEnglish(err), qPrintable(command + QStringLiteral(": ") + err));
        QVERIFY2(fileContents(store) == before, qPrintable(command));
        QVERIFY2(!QFile::exists(copy), qPrintable(command));
        QCOMPARE(filesIn(env().folder()), filesBefore);
    }
}

void TestDamaged::exportRefusesAnIdThatIsNoWholeNumber_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("text") << "'abc'"
                          << "\"abc\"";
    QTest::newRow("decimal") << "2.5"
                             << "\"2.5\"";
    QTest::newRow("empty") << "NULL"
                           << "leer (NULL)";
}

// A table made without the checks can hold any ID; written as 0 it would
// name another customer, or none.
void TestDamaged::exportRefusesAnIdThatIsNoWholeNumber()
{
    QFETCH(QString, id);
    QFETCH(QString, shown);
    {
        SqlConnection c(env().dbPath());
        QVERIFY(c.exec("CREATE TABLE Kunden (ID INTEGER, Active INTEGER, Anrede TEXT, Vorname "
                       "TEXT, Nachname TEXT, KundenNummer TEXT, Preis REAL, Bemerkung TEXT, Am "
                       "TEXT, Von INTEGER)"));
        QVERIFY(c.exec("INSERT INTO Kunden (ID, Active, Von) VALUES (1, 1, 0)"));
        QVERIFY(c.exec("INSERT INTO Kunden (ID, Active, Von) VALUES (" + id + ", 1, 0)"));
    }
    const QByteArray before = fileContents(env().dbPath());
    const ToolRun run = runTool({"export", env().dbPath()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(
        run.err.trimmed(),
        QStringLiteral(
            "ravelon-db: Die Kunden der Datei %1 werden nicht ausgegeben: Die Spalte ID enthält "
            "keine ganze Zahl. Der Wert ist %2.")
            .arg(QDir::toNativeSeparators(env().dbPath()), shown));
    QVERIFY(fileContents(env().dbPath()) == before);

    // The program refuses the same file at start-up.
    rec().expectStartingWith("Die Datei " + QDir::toNativeSeparators(env().dbPath()));
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(rec().shown().first().text.contains("Die Spalte ID enthält keine ganze Zahl."),
             qPrintable(rec().shown().first().text));
}

void TestDamaged::exportWritesOddValuesAsStored()
{
    {
        SqlConnection c(env().dbPath());
        QVERIFY(c.exec("CREATE TABLE Kunden (ID INTEGER, Active INTEGER, Anrede TEXT, Vorname "
                       "TEXT, Nachname TEXT, KundenNummer TEXT, Preis REAL, Bemerkung TEXT, Am "
                       "TEXT, Von INTEGER)"));
        QVERIFY(c.exec("INSERT INTO Kunden VALUES (1, 'ja', 'Herr', 'A', 'B', 'K1', '12,5', NULL, "
                       "'31.12.2024', '1abc')"));
        QVERIFY(c.exec("INSERT INTO Kunden VALUES (2, 1, NULL, 'C', 'D', 'K2', 3, NULL, "
                       "'2024-01-02', 1)"));
        // A text in a number column is a text to the spreadsheet too: no formula.
        QVERIFY(c.exec("INSERT INTO Kunden VALUES (3, 1, NULL, 'E', 'F', 'K3', '-2;x', NULL, "
                       "NULL, '=1+1')"));
    }
    const ToolRun run = runTool({"export", env().dbPath()});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out.mid(3)).split("\r\n");
    QCOMPARE(lines.value(1), QStringLiteral("1;ja;Herr;A;B;K1;12,5;;31.12.2024;1abc"));
    QCOMPARE(lines.value(2), QStringLiteral("2;1;;C;D;K2;3;;02.01.2024;1"));
    QCOMPARE(lines.value(3), QStringLiteral("3;1;;E;F;K3;\"'-2;x\";;;'=1+1"));
}

// The reasons of failed file operations are German, never the system's text.
void TestDamaged::fileFailuresGiveGermanReasons()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    repository().close();
    const QString store = env().dbPath();

    const QString lost = QDir(env().folder()).filePath(QStringLiteral("fehlt/kopie.mdb"));
    ToolRun run = runTool({"backup", store, lost});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.trimmed(),
             QStringLiteral(
                 "ravelon-db: Die Sicherungskopie %1 kann nicht angelegt werden: Die Datei oder "
                 "ein Ordner ihres Pfads existiert nicht.")
                 .arg(QDir::toNativeSeparators(lost)));

    QProcess full;
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(QStringLiteral(RAVELON_DB_TOOL), {"export", store});
    QVERIFY(full.waitForFinished(60000));
    QCOMPARE(full.exitCode(), 1);
    const QString err = QString::fromUtf8(full.readAllStandardError()).trimmed();
    QVERIFY2(err.startsWith("ravelon-db: Die Ausgabe kann nicht geschrieben werden"),
             qPrintable(err));
    QVERIFY2(!looksEnglish(err), qPrintable(err));

    if (geteuid() == 0)
        return; // root reads every file
    QVERIFY(QFile::setPermissions(store, QFileDevice::WriteOwner));
    rec().expect(QStringLiteral("Die Datei %1 ist beschädigt oder kann nicht gelesen werden: Der "
                                "Zugriff ist nicht erlaubt. Programm wird beendet !")
                     .arg(QDir::toNativeSeparators(store)));
    const bool started = startup::start(env().folder());
    run = runTool({"export", store});
    QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!started);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.trimmed().endsWith(": Der Zugriff ist nicht erlaubt."), qPrintable(run.err));
}

void TestDamaged::rulesReadFromTheTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rules");
    QTest::newRow("the store's own table") << store::schemaSql()
                                           << QStringList{"ID >= 1",
                                                          "Active IN (0, 1)",
                                                          "length(Anrede) <= 10",
                                                          "length(Vorname) <= 20",
                                                          "length(Nachname) <= 20",
                                                          "length(KundenNummer) <= 20",
                                                          "typeof(Preis) IN ('integer', 'real')",
                                                          "length(Bemerkung) <= 40",
                                                          "Am IS NULL OR Am IS date(Am)"};
    QTest::newRow("comments and strings that say CHECK")
        << "CREATE TABLE t (a INT -- CHECK (a > 0)\n, b INT /* CHECK (b) */ check/**/"
           "(b <> 'CHECK (x)' AND b <> ')'))"
        << QStringList{"b <> 'CHECK (x)' AND b <> ')'"};
    QTest::newRow("quoted names with parentheses, a named table rule")
        << "CREATE TABLE t (\"a)\" INT CHECK ((\"a)\" + 1) > 0), [x)y] TEXT, `b(` INT,\n"
           "  CONSTRAINT c Check(length([x)y]) < 3 AND `b(` = \"a)\"))"
        << QStringList{"(\"a)\" + 1) > 0", "length([x)y]) < 3 AND `b(` = \"a)\""};
    QTest::newRow("names that are no rule")
        << "CREATE TABLE t (checked INT, \"CHECK\" INT)" << QStringList{};
    QTest::newRow("a rule left open") << "CREATE TABLE t (a INT CHECK (a > (1)" << QStringList{};
}

void TestDamaged::rulesReadFromTheTable()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, rules);
    QCOMPARE(store::checkRules(sql), rules);
}

// The rows are tested in ranges of rowids at once; what that finds is what
// the engine's own check of every row finds, also where a breach lies at
// the end of a range or of the table, or where the rowids are odd.
void TestDamaged::rowsTestedInPartsAsTheEngineTestsThem_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("broken");
    const QString big = QStringLiteral(
        "CREATE TABLE Weit (k INTEGER PRIMARY KEY, v INT CHECK (v <> 0)); "
        "INSERT INTO Weit VALUES (-9223372036854775808, 1), (0, 1), (9223372036854775807, 1)");
    QTest::newRow("whole") << QStringList{} << QStringList{};
    QTest::newRow("first row") << QStringList{"UPDATE Kunden SET Active = 5 WHERE ID = 1"}
                               << QStringList{"Kunden"};
    QTest::newRow("last row") << QStringList{"UPDATE Kunden SET Vorname = printf('%030d', 1) "
                                             "WHERE ID = (SELECT max(ID) FROM Kunden)"}
                              << QStringList{"Kunden"};
    QTest::newRow("both sides of a cut")
        << QStringList{"UPDATE Kunden SET Am = 'gestern' WHERE ID IN (100, 101)"}
        << QStringList{"Kunden"};
    QTest::newRow("sparse ids, breach beyond a gap")
        << QStringList{"DELETE FROM Kunden WHERE ID BETWEEN 2 AND 350",
                       "UPDATE Kunden SET Preis = 'teuer' WHERE ID = 351"}
        << QStringList{"Kunden"};
    QTest::newRow("null passes a rule")
        << QStringList{"UPDATE Kunden SET Anrede = NULL, Am = NULL"} << QStringList{};
    QTest::newRow("another table") << QStringList{"CREATE TABLE Notiz (n INTEGER CHECK (n > 0))",
                                                  "INSERT INTO Notiz VALUES (1), (-1)"}
                                   << QStringList{"Notiz"};
    QTest::newRow("a table without rowids")
        << QStringList{"CREATE TABLE Paar (a TEXT PRIMARY KEY, b INT CHECK (b < 10)) "
                       "WITHOUT ROWID",
                       "INSERT INTO Paar VALUES ('x', 1), ('y', 11)"}
        << QStringList{"Paar"};
    QTest::newRow("a column named rowid")
        << QStringList{"CREATE TABLE Schief (rowid TEXT, v INT CHECK (v < 10))",
                       "INSERT INTO Schief VALUES ('a', 1), ('b', 12)",
                       "UPDATE Kunden SET ID = -ID WHERE ID = 400"}
        << QStringList{"Kunden", "Schief"};
    QTest::newRow("the widest rowids, whole") << QStringList{big} << QStringList{};
    QTest::newRow("the widest rowids, breach at the top")
        << QStringList{big, "UPDATE Weit SET v = 0 WHERE k = 9223372036854775807"}
        << QStringList{"Weit"};
    QTest::newRow("the widest rowids, breach at the bottom")
        << QStringList{big, "UPDATE Weit SET v = 0 WHERE k = -9223372036854775808"}
        << QStringList{"Weit"};
}

void TestDamaged::rowsTestedInPartsAsTheEngineTestsThem()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, broken);
    const QString path = env().path(QStringLiteral("teile.mdb"));
    QVERIFY(writeFile(path, m_whole));
    QStringList statements{QStringLiteral("PRAGMA ignore_check_constraints = 1")};
    for (const QString& change : changes)
        statements += change.split(QStringLiteral("; "));
    QVERIFY(runSql(path, statements));

    QStringList engine; // the tables that the engine's own check names
    {
        SqlConnection c(path);
        QSqlQuery q(c.db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA quick_check")));
        while (q.next()) {
            const QString finding = q.value(0).toString();
            if (finding.startsWith(QLatin1String("CHECK constraint failed in ")) &&
                !engine.contains(finding.section(QLatin1Char(' '), -1)))
                engine << finding.section(QLatin1Char(' '), -1);
        }
    }
    QStringList sortedEngine = engine;
    sortedEngine.sort();
    QCOMPARE(sortedEngine, broken); // the case holds what it claims

    for (const qint64 rowsPerPart : {qint64(1), qint64(100), qint64(1) << 62}) {
        SqlConnection c(path);
        QVERIFY(c.db().transaction());
        store::RuleCheck check(c.db(), path, 1000, {3, rowsPerPart});
        QVERIFY(check.apart());
        const store::RuleFindings& found = check.result();
        QCOMPARE(found.errorCode, 0);
        QStringList tables;
        for (const QString& finding : found.findings)
            tables << finding.section(QLatin1Char(' '), -1);
        tables.sort();
        QCOMPARE(tables, broken);
        QCOMPARE(store::checkFile(c.db(), path).ok(), broken.isEmpty());
        c.db().commit();
    }
}

// The write error box keeps its form: the engine's number, its description
// as the caption; the description says what happened.
void TestDamaged::storeDeletedWhileOpenIsNotCalledReadOnly()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    QVERIFY(QFile::remove(env().dbPath()));
    rec().expectStartingWith("Fehler beim Datenbank schreiben ! Fehlernummer: 1032\n\n");
    QVERIFY(!customerwrites::update(0, {{"Vorname", "Berta"}}));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(rec().shown().first().caption,
             QStringLiteral("Die Datenbankdatei wurde gelöscht, umbenannt oder verschoben."));
    QCOMPARE(rec().shown().first().icon, messages::Icon::Warning);
    QCOMPARE(repository().record(0).Vorname, QStringLiteral("Anna"));
    QVERIFY(!QFile::exists(env().dbPath()));
}

void TestDamaged::importFailsWhenItsReportCannotBeWritten_data()
{
    QTest::addColumn<bool>("delivered");
    QTest::newRow("report written") << true;
    QTest::newRow("report refused") << false;
}

void TestDamaged::importFailsWhenItsReportCannotBeWritten()
{
    QFETCH(bool, delivered);
    const import::KundenReader oneCustomer = [](const QString&, jet::Table& table, QStringList*) {
        table = oldTable({oldRow(1, "Anna", "Bäcker")});
        return true;
    };
    import::installKundenReader(oneCustomer);
    const QString target = env().path(QStringLiteral("neu.mdb"));
    const QStringList filesBefore = filesIn(env().folder());
    QString report;
    const import::Outcome o = import::importJetFile(
        env().path(QStringLiteral("alt.mdb")), target, [&](const QString& text, QString* why) {
            report = text;
            if (!delivered)
                *why = QStringLiteral("Der Datenträger ist voll.");
            return delivered;
        });
    import::installKundenReader(nullptr);
    QVERIFY(!report.isEmpty());
    QCOMPARE(o.ok, delivered);
    QCOMPARE(QFile::exists(target), delivered);
    if (!delivered) {
        QCOMPARE(o.problems, QStringList{QStringLiteral("Der Prüfbericht kann nicht ausgegeben "
                                                        "werden: Der Datenträger ist voll.")});
        QCOMPARE(filesIn(env().folder()), filesBefore);
    }
}

QTEST_MAIN(TestDamaged)
#include "tst_damaged.moc"
