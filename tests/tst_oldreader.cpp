#include "support/files.h"
#include "support/fixture.h"
#include "support/testenv.h"
#include "support/widgets.h"

#include "app/startup.h"
#include "core/import/conversion.h"
#include "core/import/oldfileread.h"
#include "core/import/rowframes.h"
#include "gui/conversion/busywindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using messages::Answer;

namespace {

struct Patch
{
    qsizetype offset;
    QByteArray bytes;
};
using Recipe = QList<Patch>;

QByteArray patched(QByteArray bytes, const Recipe& recipe)
{
    for (const Patch& p : recipe)
        bytes.replace(p.offset, p.bytes.size(), p.bytes);
    return bytes;
}

// The Jet 3 fixture with its Table1 named Kunden, so that the import reads
// its two rows: the catalogue's entry is the first "Table1" in the file, and
// the names are of equal length.
QByteArray oldKunden(const Recipe& recipe = {})
{
    QByteArray bytes = fileContents(jetFixture("testV1997.mdb"));
    bytes.replace(bytes.indexOf("Table1"), 6, "Kunden");
    return patched(bytes, recipe);
}

// Damaged files found by mutating the fixtures; each one made libmdb crash or
// loop inside the program before it was read in a child process.
QByteArray crashesTheLibrary()
{
    return patched(fileContents(jetFixture("testUnicodeCompV2003.mdb")), {{8247, "\xff"}});
}
QByteArray loopsGrowingSlowly() // about 60 MB a second
{
    return oldKunden({{96300, QByteArray("\0\0\0\xff", 4)}});
}
QByteArray loopsGrowingFast() // about 250 MB a second
{
    return oldKunden({{96345, QByteArray("\xc8\0", 2)}});
}

const QString damaged =
    QStringLiteral("Die alte Datei ist beschädigt und kann nicht gelesen werden.");
const QString question =
    QStringLiteral("Die Datei Daten.mdb hat das alte Format. Soll sie jetzt umgewandelt werden ?");

// The names in the folder.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

Q_DECLARE_METATYPE(Recipe)

class TestOldReader : public Fixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void childReadsWhatTheLibraryReads_data();
    void childReadsWhatTheLibraryReads();
    void framesArriveInAnyPiecesAndRefuseGarbage();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void toolReportsProgressAndRefuses_data();
    void toolReportsProgressAndRefuses();
    void startUpConversionStaysAnswering_data();
    void startUpConversionStaysAnswering();

private:
    import::ReadLimits m_defaults;
};

void TestOldReader::initTestCase()
{
    import::setHelperProgram(QStringLiteral(RAVELON_JETREAD)); // not beside the test
    m_defaults = import::readLimits();
    QCOMPARE(m_defaults.seconds, 120);
    QCOMPARE(m_defaults.bytes, qint64(2048) << 20);
    QCOMPARE(busywindow::setDelay(1000), 1000);
}

void TestOldReader::init()
{
    Fixture::init();
    // The largest fixture needs well under a tenth of a second and 64 MB.
    import::setReadLimits({5, qint64(256) << 20});
}

void TestOldReader::cleanup()
{
    import::setReadLimits(m_defaults);
    busywindow::setDelay(1000);
    busywindow::installShownHook(nullptr);
    Fixture::cleanup();
}

void TestOldReader::childReadsWhatTheLibraryReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::newRow("Jet 3, every column type") << jetFixture("testV1997.mdb") << "Table1";
    QTest::newRow("Jet 3, no rows") << jetFixture("testV1997.mdb") << "Table2";
    QTest::newRow("Jet 4, compressed Unicode") << jetFixture("testUnicodeCompV2003.mdb") << "Table";
}

void TestOldReader::childReadsWhatTheLibraryReads()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    jet::Reader reader;
    jet::Table expected;
    QVERIFY(reader.open(file) && reader.readTable(table, expected));

    import::OldFileRead read(file, table);
    import::runRead(read);
    QVERIFY2(read.ok(), qPrintable(read.problem()));
    const jet::Table& got = read.table();
    QCOMPARE(got.name, expected.name);
    QCOMPARE(got.declaredRows, expected.declaredRows);
    QCOMPARE(got.declaredRows, qint64(expected.rows.size()));
    QCOMPARE(got.columns.size(), expected.columns.size());
    for (int c = 0; c < got.columns.size(); ++c) {
        QCOMPARE(got.columns[c].name, expected.columns[c].name);
        QCOMPARE(got.columns[c].type, expected.columns[c].type);
        QCOMPARE(got.columns[c].size, expected.columns[c].size);
    }
    QVERIFY(got.rows == expected.rows);
}

void TestOldReader::framesArriveInAnyPiecesAndRefuseGarbage()
{
    jet::Table t;
    t.name = QStringLiteral("Kunden");
    t.declaredRows = 2;
    t.columns = {{"ID", jet::ColumnType::Integer, 4}, {"Name", jet::ColumnType::Text, 20}};
    const QVector<jet::Value> first = {qint64(1), QStringLiteral("Müller")};
    const QVector<jet::Value> second = {std::monostate(), QDateTime()};
    const QByteArray stream =
        rowframes::head(t) + rowframes::row(first) + rowframes::row(second) + rowframes::end(2);

    rowframes::Decoder bytewise;
    for (char c : stream)
        QVERIFY(bytewise.feed(QByteArray(1, c)));
    QVERIFY(bytewise.isComplete());
    QCOMPARE(bytewise.table().declaredRows, 2);
    QCOMPARE(bytewise.table().columns[1].name, QStringLiteral("Name"));
    QVERIFY(bytewise.table().rows == (QVector<QVector<jet::Value>>{first, second}));

    rowframes::Decoder cut;
    QVERIFY(cut.feed(stream.left(stream.size() - 3)));
    QVERIFY(!cut.isComplete());
    QVERIFY(cut.pending() > 0);

    const QByteArray wrongRow = rowframes::row({qint64(1)}); // one column of two
    for (const QByteArray& bad :
         {stream + rowframes::row(first), rowframes::row(first), rowframes::head(t) + wrongRow,
          QByteArray("\xff\0\0\0H", 5), rowframes::head(t) + rowframes::end(1)}) {
        rowframes::Decoder d;
        QVERIFY(!d.feed(bad));
        QVERIFY(d.isBroken());
    }
}

void TestOldReader::damagedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<int>("seconds");          // the time limit
    QTest::addColumn<QStringList>("problems"); // the first ones
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    QTest::newRow("read through the child, refused for its columns")
        << oldKunden() << 5 << QStringList{"Der Tabelle Kunden fehlt die Spalte ID."} << 0 << 10000;
    QTest::newRow("crash: the library's segmentation fault")
        << crashesTheLibrary() << 5 << QStringList{damaged} << 0 << 10000;
    QTest::newRow("endless loop, ended by the time limit")
        << loopsGrowingSlowly() << 1 << QStringList{damaged} << 1000 << 5000;
    QTest::newRow("endless loop, ended by the memory limit")
        << loopsGrowingFast() << 60 << QStringList{damaged} << 0 << 15000;
    QTest::newRow("more rows than the table has")
        << oldKunden({{63497, "\xff"}}) << 5 << QStringList{damaged} << 0 << 10000;
    QTest::newRow("one row of two")
        << oldKunden({{63498, QByteArray(1, '\0')}}) << 5
        << QStringList{"Die alte Datei ist beschädigt: die Tabelle Kunden nennt 2 Zeilen, "
                       "gelesen wurden 1."}
        << 0 << 10000;
    QTest::newRow("no row of two: the data page is damaged")
        << oldKunden({{63488, QByteArray(1, '\0')}}) << 5
        << QStringList{"Die alte Datei ist beschädigt: die Tabelle Kunden nennt 2 Zeilen, "
                       "gelesen wurden 0."}
        << 0 << 10000;
    QTest::newRow("a damaged row count")
        << oldKunden({{59404, QByteArray("\0\xff", 2)}}) << 5
        << QStringList{"Die alte Datei ist beschädigt: die Tabelle Kunden nennt 65280 Zeilen, "
                       "gelesen wurden 2."}
        << 0 << 10000;
}

void TestOldReader::damagedFilesAreRefused()
{
    QFETCH(QByteArray, old);
    QFETCH(int, seconds);
    QFETCH(QStringList, problems);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    if (seconds > 10 && !import::limitsAddressSpace())
        QSKIP("This build runs the child without an address-space limit.");
    import::setReadLimits({seconds, qint64(256) << 20});
    const QString oldPath = env().path(QStringLiteral("alt.mdb"));
    QVERIFY(writeFile(oldPath, old));

    QElapsedTimer clock;
    clock.start();
    const import::Outcome o = import::importJetFile(oldPath, env().path(QStringLiteral("neu.mdb")));
    const qint64 ms = clock.elapsed();
    QVERIFY(!o.ok);
    QCOMPARE(o.problems.mid(0, problems.size()), problems);
    QVERIFY2(ms >= minMs && ms < maxMs, qPrintable(QString::number(ms)));
    QCOMPARE(filesIn(env().folder()), QStringList{"alt.mdb"}); // no new file, no .tmp
    QCOMPARE(fileContents(oldPath), old);
}

void TestOldReader::toolReportsProgressAndRefuses_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<int>("intervalMs");    // between two progress lines
    QTest::addColumn<int>("progressLines"); // at least
    QTest::addColumn<QString>("refusal");
    QTest::newRow("an endless loop for a second") << loopsGrowingSlowly() << 200 << 2 << damaged;
    QTest::newRow("a crash, at once") << crashesTheLibrary() << 1000 << 0 << damaged;
    QTest::newRow("a shortfall, at once")
        << oldKunden({{63498, QByteArray(1, '\0')}}) << 1000 << 0
        << "Die alte Datei ist beschädigt: die Tabelle Kunden nennt 2 Zeilen, gelesen wurden 1.";
}

void TestOldReader::toolReportsProgressAndRefuses()
{
    QFETCH(QByteArray, old);
    QFETCH(int, intervalMs);
    QFETCH(int, progressLines);
    QFETCH(QString, refusal);
    const QString oldPath = env().path(QStringLiteral("alt.mdb"));
    QVERIFY(writeFile(oldPath, old));
    QProcess tool;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("RAVELON_TEST_READ_SECONDS"), QStringLiteral("1"));
    e.insert(QStringLiteral("RAVELON_TEST_PROGRESS_MS"), QString::number(intervalMs));
    tool.setProcessEnvironment(e);
    tool.start(QStringLiteral(RAVELON_DB_TOOL),
               {QStringLiteral("import"), oldPath, env().path(QStringLiteral("neu.mdb"))});
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 1);
    QStringList lines =
        QString::fromUtf8(tool.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    const QStringList tail = {"ravelon-db: " + refusal,
                              QStringLiteral("ravelon-db: Es wurde nichts übernommen.")};
    QCOMPARE(lines.mid(lines.size() - 2), tail);
    lines.resize(lines.size() - 2);
    // A line every interval while the child hangs for its one second; at
    // most one (a slow machine's first second) when the refusal comes at once.
    QVERIFY2(progressLines == 0 ? lines.size() <= 1 : lines.size() >= progressLines,
             qPrintable(lines.join('\n')));
    for (const QString& line : lines)
        QCOMPARE(line, QStringLiteral("ravelon-db: … 0 Zeilen gelesen"));
    QCOMPARE(filesIn(env().folder()), QStringList{"alt.mdb"});
    QCOMPARE(fileContents(oldPath), old);
}

void TestOldReader::startUpConversionStaysAnswering_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<int>("delay");        // before the busy window shows
    QTest::addColumn<bool>("clickCancel"); // in the busy window, once it shows
    QTest::addColumn<QString>("refusal");  // the reason shown, if any
    QTest::newRow("Abbrechen during an endless loop")
        << loopsGrowingSlowly() << 0 << true << QString();
    QTest::newRow("Abbrechen after the delay") << loopsGrowingSlowly() << 50 << true << QString();
    QTest::newRow("a crash, before the window shows")
        << crashesTheLibrary() << 60000 << false << damaged;
}

void TestOldReader::startUpConversionStaysAnswering()
{
    QFETCH(QByteArray, old);
    QFETCH(int, delay);
    QFETCH(bool, clickCancel);
    QFETCH(QString, refusal);
    import::setReadLimits({60, qint64(256) << 20}); // only Abbrechen ends the loop in time
    QVERIFY(writeFile(env().dbPath(), old));
    busywindow::setDelay(delay);
    int shown = 0;
    bool stillAnswering = false;
    busywindow::installShownHook([&](ConversionBusyDialog& dialog) {
        ++shown;
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), messages::programTitle() + QStringLiteral(" - Umwandlung"));
        // The click comes through the event loop, while the child still runs.
        if (clickCancel)
            QTimer::singleShot(20, &dialog, [&] {
                stillAnswering = true;
                widgets::click(&dialog, "Cmd_Abbrechen");
            });
    });
    rec().expect(question, Answer::Yes);
    if (!refusal.isEmpty())
        rec().expect(QStringLiteral("Die Datei Daten.mdb kann nicht umgewandelt werden:\n") +
                     refusal);
    rec().expect(QStringLiteral("Die Datei %1 hat das alte Format und muss erst umgewandelt "
                                "werden ! Programm wird beendet !")
                     .arg(QDir::toNativeSeparators(env().dbPath())));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!startup::start(env().folder()));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    QCOMPARE(shown, clickCancel ? 1 : 0);
    QCOMPARE(stillAnswering, clickCancel);
    QCOMPARE(filesIn(env().folder()), QStringList{"Daten.mdb"});
    QCOMPARE(fileContents(env().dbPath()), old);
}

QTEST_MAIN(TestOldReader)
#include "tst_oldreader.moc"
