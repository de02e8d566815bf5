#include "support/files.h"
#include "support/fixture.h"
#include "support/scopedsettings.h"
#include "support/sqlconnection.h"
#include "support/testenv.h"
#include "support/toolrun.h"

#include "core/backup/autobackup.h"
#include "core/clock/clock.h"
#include "core/exchange/restore.h"
#include "core/exchange/transfer.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/kundensatz.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <functional>

namespace {

// Makes the restore's file operations fail while it exists.
class Faults
{
public:
    explicit Faults(std::function<int(transfer::RestoreStep)> f)
    {
        transfer::setRestoreFault(std::move(f));
    }
    ~Faults() { transfer::setRestoreFault({}); }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
};

const QDateTime Moment(QDate(2026, 12, 24), QTime(21, 15, 30));

QList<Kundensatz> storeCustomers()
{
    return {customer(1, "Anna", "Bäcker", 0, 250.0), customer(2, "Jürgen", "Müller", 1, 120.5)};
}

QList<Kundensatz> copyCustomers()
{
    return {customer(1, "Käthe", "Schäfer"), customer(2, "Otto", "Weber", 1),
            customer(3, "Paula", "Roth", 2, 60.0, false)};
}

// The ways a restore is refused.
enum class Refusal
{
    DamagedCopy,
    WrongColumns,
    InUse,
    Journal,
    MissingCopy,
    WrongCall,
};

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestRestore : public Fixture
{
    Q_OBJECT

private slots:
    void refusedLeavingTheStoreAsItWas_data();
    void refusedLeavingTheStoreAsItWas();
    void replacesTheStoreAndKeepsTheReplacedOne();
    void keptNamesCountOnWithinOneSecond();
    void failedStepIsUndone_data();
    void failedStepIsUndone();
    void listsTheBackupsNewestFirst();

private:
    QString store() { return env().dbPath(); }
    QString copy() { return env().path(QStringLiteral("Kopie.mdb")); }
    // The store with its customers and, beside it, a copy with others.
    void arrangeStoreAndCopy();
    QStringList files()
    {
        return QDir(env().folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

void TestRestore::arrangeStoreAndCopy()
{
    store::Result made = store::createStoreFile(store(), storeCustomers());
    QVERIFY2(made, qPrintable(made.error.description));
    made = store::createStoreFile(copy(), copyCustomers());
    QVERIFY2(made, qPrintable(made.error.description));
}

void TestRestore::refusedLeavingTheStoreAsItWas_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");
    QTest::newRow("damaged copy") << Refusal::DamagedCopy << 1
                                  << "ist kein brauchbarer Kundenbestand: ";
    QTest::newRow("copy with other columns")
        << Refusal::WrongColumns << 1 << "Die Tabelle Kunden hat die Spalten ";
    QTest::newRow("store in use") << Refusal::InUse << 1 << "ist in Ravelon geöffnet: ";
    QTest::newRow("journal beside the store") << Refusal::Journal << 1 << "liegt das Journal ";
    QTest::newRow("missing copy") << Refusal::MissingCopy << 1 << "gibt es nicht.";
    QTest::newRow("wrong call") << Refusal::WrongCall << 2 << "Aufruf: ravelon-db";
}

// Every refusal leaves the store byte for byte as it was and nothing new
// beside it.
void TestRestore::refusedLeavingTheStoreAsItWas()
{
    QFETCH(Refusal, refusal);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    arrangeStoreAndCopy();
    QStringList args{"restore", copy(), store()};
    store::UseMark mark;
    switch (refusal) {
    case Refusal::DamagedCopy: {
        // The table's page (the second) overwritten.
        QByteArray bytes = fileContents(copy());
        QVERIFY(bytes.size() >= 2 * 4096);
        bytes.replace(4096, 4096, QByteArray(4096, '\xa5'));
        QVERIFY(writeFile(copy(), bytes));
        break;
    }
    case Refusal::WrongColumns:
        QVERIFY(runSql(copy(), {QStringLiteral("ALTER TABLE Kunden RENAME COLUMN %1 TO Anders")
                                    .arg(kunden::columnName(1))}));
        break;
    case Refusal::InUse:
        QVERIFY(mark.take(store()));
        break;
    case Refusal::Journal:
        QVERIFY(writeFile(store() + "-journal", "Journal"));
        break;
    case Refusal::MissingCopy:
        QVERIFY(QFile::remove(copy()));
        break;
    case Refusal::WrongCall:
        args.removeLast();
        break;
    }
    const QByteArray before = fileContents(store());
    const QStringList filesBefore = files();

    const ToolRun run = runTool(args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(told), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    if (exitCode == 1) // the message names the store
        QVERIFY2(run.err.contains(store()), qPrintable(run.err));
    QCOMPARE(fileContents(store()), before);
    QCOMPARE(files(), filesBefore);
}

void TestRestore::replacesTheStoreAndKeepsTheReplacedOne()
{
    arrangeStoreAndCopy();
    const QByteArray replaced = fileContents(store());
    const ToolRun run = runTool({"restore", copy(), store()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(customerLines(readRows(store())), customerLines(copyCustomers()));

    static const QRegularExpression keptPattern(
        QStringLiteral("^Daten-vor-Wiederherstellung-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.mdb$"));
    const QStringList kept = files().filter(QStringLiteral("Wiederherstellung"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(keptPattern.match(kept.first()).hasMatch(), qPrintable(kept.first()));
    QCOMPARE(fileContents(env().path(kept.first())), replaced);
    QCOMPARE(files(), (QStringList{kept.first(), "Daten.mdb", "Kopie.mdb"}));
    QVERIFY2(run.outText().contains(kept.first()), qPrintable(run.outText()));
    // The restored store opens as the program opens it.
    QVERIFY(env().open());
}

void TestRestore::keptNamesCountOnWithinOneSecond()
{
    const FakeClock clock(Moment);
    QString error;
    QString kept;
    const auto restored = [&](QString* keptPath) {
        const store::Result r = transfer::restoreStore(copy(), store(), keptPath);
        error = r.error.description;
        return r.ok();
    };
    // Nothing to keep: the copy is just placed.
    store::Result made = store::createStoreFile(copy(), copyCustomers());
    QVERIFY2(made, qPrintable(made.error.description));
    QVERIFY2(restored(&kept), qPrintable(error));
    QVERIFY(kept.isEmpty());
    QCOMPARE(customerLines(readRows(store())), customerLines(copyCustomers()));

    QVERIFY(QFile::remove(copy()));
    made = store::createStoreFile(copy(), storeCustomers());
    QVERIFY2(made, qPrintable(made.error.description));
    QVERIFY2(restored(&kept), qPrintable(error));
    QCOMPARE(kept, env().path("Daten-vor-Wiederherstellung-2026-12-24-211530.mdb"));
    QCOMPARE(customerLines(readRows(kept)), customerLines(copyCustomers()));
    QVERIFY2(restored(&kept), qPrintable(error));
    QCOMPARE(kept, env().path("Daten-vor-Wiederherstellung-2026-12-24-211530-2.mdb"));
    QCOMPARE(customerLines(readRows(kept)), customerLines(storeCustomers()));
    QCOMPARE(customerLines(readRows(store())), customerLines(storeCustomers()));
}

void TestRestore::failedStepIsUndone_data()
{
    using Step = transfer::RestoreStep;
    QTest::addColumn<QList<Step>>("failing");
    QTest::addColumn<bool>("putBack");
    QTest::newRow("replacing, the store linked") << QList<Step>{Step::Replace} << true;
    QTest::newRow("replacing, the store renamed (no hard links)")
        << QList<Step>{Step::Link, Step::Replace} << true;
    QTest::newRow("keeping the store") << QList<Step>{Step::Link, Step::Rename} << true;
    QTest::newRow("putting the store back")
        << QList<Step>{Step::Link, Step::Replace, Step::PutBack} << false;
}

// A step that fails undoes the ones before it, and says what is where when
// even that fails.
void TestRestore::failedStepIsUndone()
{
    using Step = transfer::RestoreStep;
    QFETCH(QList<Step>, failing);
    QFETCH(bool, putBack);
    const FakeClock clock(Moment);
    arrangeStoreAndCopy();
    const QByteArray before = fileContents(store());
    const QStringList filesBefore = files();
    const Faults faults([&](Step step) {
        if (!failing.contains(step))
            return 0;
        return step == Step::Link ? EPERM : EIO;
    });
    const store::Result refused = transfer::restoreStore(copy(), store());
    QVERIFY(!refused);
    const QString error = refused.error.description;
    const QString kept = env().path("Daten-vor-Wiederherstellung-2026-12-24-211530.mdb");
    if (putBack) {
        QVERIFY2(error.endsWith(QStringLiteral("Die Datei %1 wurde nicht verändert.").arg(store())),
                 qPrintable(error));
        QCOMPARE(fileContents(store()), before);
        QCOMPARE(files(), filesBefore);
    } else {
        QVERIFY2(error.contains("kann nicht ersetzt werden: "), qPrintable(error));
        QVERIFY2(
            error.endsWith(QStringLiteral("Die bisherige Datei liegt jetzt unter %1.").arg(kept)),
            qPrintable(error));
        QCOMPARE(fileContents(kept), before);
        QCOMPARE(files(), (QStringList{QFileInfo(kept).fileName(), "Kopie.mdb"}));
    }
}

void TestRestore::listsTheBackupsNewestFirst()
{
    FakeClock clock(Moment);
    store::Result written = store::createStoreFile(store(), storeCustomers());
    QVERIFY2(written, qPrintable(written.error.description));
    const QString other = env().path("Andere.mdb"); // its backups go into the same folder
    written = store::createStoreFile(other, copyCustomers());
    QVERIFY2(written, qPrintable(written.error.description));
    using autobackup::Occasion;
    const struct
    {
        QDateTime when;
        QString store;
        Occasion occasion;
    } made[] = {
        {Moment.addDays(-2), store(), Occasion::Daily},
        {Moment.addDays(-1), other, Occasion::Daily},
        {Moment.addSecs(-60), other, Occasion::DeleteAll},
        {Moment, store(), Occasion::ClearLinks},
    };
    for (const auto& m : made) {
        clock.set(m.when);
        const store::Result r = autobackup::make(m.store, m.occasion);
        QVERIFY2(r, qPrintable(r.error.description));
    }
    const QString folder = autobackup::folderOf(store());
    QVERIFY(writeFile(QDir(folder).filePath("Daten-2026-12-01-120000-taeglich.mdb"), "kaputt"));
    QVERIFY(writeFile(QDir(folder).filePath("Notizen.txt"), "keine Sicherung"));

    const ToolRun run = runTool({"backups", store()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.err.isEmpty());
    const QStringList lines = run.outText().split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression columns(QStringLiteral("\\s{2,}"));
    QList<QStringList> rows;
    for (const QString& line : lines)
        rows.append(line.trimmed().split(columns));
    const auto size = [&](const QString& name) {
        return QStringLiteral("%1 KB").arg((QFileInfo(QDir(folder).filePath(name)).size() + 1023) /
                                           1024);
    };
    const QString bulkLinks = "Daten-2026-12-24-211530-vor-Verknuepfungen-loeschen.mdb";
    const QString bulkAll = "Daten-2026-12-24-211430-vor-Datenbank-loeschen.mdb";
    const QString daily1 = "Daten-2026-12-23-211530-taeglich.mdb";
    const QString daily2 = "Daten-2026-12-22-211530-taeglich.mdb";
    const QString broken = "Daten-2026-12-01-120000-taeglich.mdb";
    const QList<QStringList> expected{
        {"Datum/Zeit", "Art", "Größe", "Kunden", "Datei"},
        {"24.12.2026 21:15:30", "vor Verknüpfungen löschen", size(bulkLinks), "2", bulkLinks},
        {"24.12.2026 21:14:30", "vor Datenbank löschen", size(bulkAll), "3", bulkAll},
        {"23.12.2026 21:15:30", "täglich", size(daily1), "3", daily1},
        {"22.12.2026 21:15:30", "täglich", size(daily2), "2", daily2},
        {"01.12.2026 12:00:00", "täglich", "1 KB", "unlesbar", broken},
    };
    QCOMPARE(rows, expected);

    // A store without backups says so.
    QVERIFY(QDir().mkpath(env().path("Ordner")));
    QVERIFY(store::createStoreFile(env().path("Ordner/Daten.mdb")));
    const ToolRun none = runTool({"backups", env().path("Ordner/Daten.mdb")});
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.outText().startsWith("Im Ordner "), qPrintable(none.outText()));
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
