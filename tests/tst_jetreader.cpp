#include "support/files.h"

#include "core/import/jetreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using jet::ColumnType;
using jet::Value;

Q_DECLARE_METATYPE(jet::Value)
Q_DECLARE_METATYPE(jet::ColumnType)

namespace {

QDateTime utc(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

bool readFixture(const QString& path, const QString& tableName, jet::Table& table)
{
    jet::Reader reader;
    if (!reader.open(path)) {
        qWarning() << reader.error();
        return false;
    }
    if (!reader.readTable(tableName, table)) {
        qWarning() << reader.error();
        return false;
    }
    return true;
}

} // namespace

class TestJetReader : public QObject
{
    Q_OBJECT

private slots:
    void listsUserTables_data();
    void listsUserTables();
    void readsEveryColumnTypeOfJet3_data();
    void readsEveryColumnTypeOfJet3();
    void readsCompressedUnicodeOfJet4();
    void readsNullsAndTellsThemFromEmptyValues();
    void matchesTableNamesWithoutCase();
    void refusesWhatIsNoJetFile_data();
    void refusesWhatIsNoJetFile();
    void oleDates_data();
    void oleDates();
};

void TestJetReader::listsUserTables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("Jet 3") << jetFixture("testV1997.mdb")
                           << QStringList{"Table1", "Table2", "Table3", "Table4"};
    QTest::newRow("Jet 4") << jetFixture("testUnicodeCompV2003.mdb") << QStringList{"Table"};
    QTest::newRow("Jet 4 without user tables") << jetFixture("empty.mdb") << QStringList();
}

void TestJetReader::listsUserTables()
{
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    jet::Reader reader;
    QVERIFY2(reader.open(file), qPrintable(reader.error()));
    QCOMPARE(reader.tables(), tables);
}

void TestJetReader::readsEveryColumnTypeOfJet3_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<ColumnType>("type");
    QTest::addColumn<Value>("first");
    QTest::addColumn<Value>("second");
    QTest::newRow("Text(50)") << "A" << ColumnType::Text << Value(QStringLiteral("a"))
                              << Value(QStringLiteral("abcdefg"));
    QTest::newRow("Text(100)") << "B" << ColumnType::Text << Value(QStringLiteral("b"))
                               << Value(QStringLiteral("hijklmnop"));
    QTest::newRow("Byte") << "C" << ColumnType::Integer << Value(qint64(0)) << Value(qint64(2));
    QTest::newRow("Integer") << "D" << ColumnType::Integer << Value(qint64(0))
                             << Value(qint64(222));
    QTest::newRow("Long Integer") << "E" << ColumnType::Integer << Value(qint64(0))
                                  << Value(qint64(333333333));
    QTest::newRow("Double") << "F" << ColumnType::Float << Value(0.0) << Value(444.555);
    QTest::newRow("DateTime") << "G" << ColumnType::DateTime << Value(utc(1981, 12, 12))
                              << Value(utc(1974, 9, 21));
    QTest::newRow("Currency") << "H" << ColumnType::Currency << Value(jet::Currency{0})
                              << Value(jet::Currency{35000});
    QTest::newRow("Boolean") << "I" << ColumnType::Bool << Value(false) << Value(true);
}

void TestJetReader::readsEveryColumnTypeOfJet3()
{
    QFETCH(QString, column);
    QFETCH(ColumnType, type);
    QFETCH(Value, first);
    QFETCH(Value, second);
    jet::Table table;
    QVERIFY(readFixture(jetFixture("testV1997.mdb"), QStringLiteral("Table1"), table));
    QCOMPARE(table.rows.size(), 2);
    const int c = table.columnOf(column);
    QVERIFY(c >= 0);
    QCOMPARE(table.columns[c].type, type);
    QVERIFY2(table.rows[0][c] == first, qPrintable(jet::describe(table.rows[0][c])));
    QVERIFY2(table.rows[1][c] == second, qPrintable(jet::describe(table.rows[1][c])));
}

void TestJetReader::readsCompressedUnicodeOfJet4()
{
    jet::Table table;
    QVERIFY(readFixture(jetFixture("testUnicodeCompV2003.mdb"), QStringLiteral("Table"), table));
    QCOMPARE(table.columns.size(), 2);
    QCOMPARE(table.columns[1].type, ColumnType::Text);
    QCOMPARE(table.columns[1].size, 255); // characters, not the two bytes each takes
    QHash<qint64, QString> byId;
    for (const QVector<Value>& row : table.rows)
        byId.insert(std::get<qint64>(row[0]), std::get<QString>(row[1]));
    QCOMPARE(byId.value(1), QStringLiteral("only ascii chars"));
    QCOMPARE(byId.value(2), QStringLiteral("ääkkösiä"));
    QCOMPARE(byId.value(3), QStringLiteral("Мир"));
    QCOMPARE(byId.value(7), QStringLiteral("ümlaut"));
}

// The fixtures hold no null, so the test clears two bits of the null mask of
// the first row of Table1 in a copy: text A and double F become null, while the
// yes/no column (whose value lives in that mask) keeps its value.
void TestJetReader::readsNullsAndTellsThemFromEmptyValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nulls.mdb"));
    QVERIFY(QFile::copy(jetFixture("testV1997.mdb"), path));
    QFile file(path);
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Jet 3 pages are 2048 bytes; the first row ends at the end of its data page
    // and ends with its null mask (a set bit: the column has a value).
    const qsizetype secondRow = bytes.indexOf("abcdefghijklmnop");
    QVERIFY(secondRow > 0);
    const qsizetype mask = (secondRow / 2048 + 1) * 2048 - 2;
    QCOMPARE(quint8(bytes[mask]), quint8(0xff));
    bytes[mask] = char(0xff & ~(1 << 0) & ~(1 << 5));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    jet::Table table;
    QVERIFY(readFixture(path, QStringLiteral("Table1"), table));
    const QVector<Value>& row = table.rows[0];
    QVERIFY2(jet::isNull(row[table.columnOf("A")]), qPrintable(jet::describe(row[0])));
    QVERIFY(jet::isNull(row[table.columnOf("F")]));
    QCOMPARE(row[table.columnOf("B")], Value(QStringLiteral("b")));
    QCOMPARE(row[table.columnOf("E")], Value(qint64(0))); // zero is not null
    QCOMPARE(row[table.columnOf("I")], Value(false));
    QCOMPARE(table.rows[1][table.columnOf("A")], Value(QStringLiteral("abcdefg")));
}

void TestJetReader::matchesTableNamesWithoutCase()
{
    jet::Table table;
    QVERIFY(readFixture(jetFixture("testV1997.mdb"), QStringLiteral("TABLE1"), table));
    QCOMPARE(table.name, QStringLiteral("Table1"));
    QCOMPARE(table.columnOf(QStringLiteral("a")), 0);

    jet::Reader reader;
    QVERIFY(reader.open(jetFixture("empty.mdb")));
    QVERIFY(!reader.readTable(QStringLiteral("Kunden"), table));
    QVERIFY(reader.error().contains(QStringLiteral("keine Tabelle Kunden")));
}

void TestJetReader::refusesWhatIsNoJetFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("ID;Name\n1;Anna\n");
    QTest::newRow("SQLite store") << QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0');
    QTest::newRow("Jet header only") << QByteArray("\0\1\0\0Standard Jet DB\0", 20);
    QTest::newRow("missing") << QByteArray();
}

void TestJetReader::refusesWhatIsNoJetFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alt.mdb"));
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    jet::Reader reader;
    QVERIFY(!reader.open(path));
    QVERIFY(!reader.isOpen());
    QVERIFY(!reader.error().isEmpty());
    QVERIFY(reader.tables().isEmpty());
}

void TestJetReader::oleDates_data()
{
    QTest::addColumn<double>("ole");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("day zero") << 0.0 << utc(1899, 12, 30);
    QTest::newRow("noon next day") << 1.5 << utc(1899, 12, 31, 12);
    QTest::newRow("before day zero: the fraction is still the time")
        << -1.25 << utc(1899, 12, 29, 6);
    QTest::newRow("a fixture's day") << 29932.0 << utc(1981, 12, 12);
    QTest::newRow("rounds to the next day") << 2.9999999999 << utc(1900, 1, 2);
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QDateTime();
}

void TestJetReader::oleDates()
{
    QFETCH(double, ole);
    QFETCH(QDateTime, expected);
    QCOMPARE(jet::fromOleDate(ole), expected);
}

QTEST_GUILESS_MAIN(TestJetReader)
#include "tst_jetreader.moc"
