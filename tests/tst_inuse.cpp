#include "support/customerwrites.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/toolrun.h"

#include "app/startup.h"
#include "core/store/inusemark.h"
#include "core/store/repository.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

#include <cerrno>
#include <unistd.h>

namespace {

// Another program started on the store of a folder (tests/helpers/startchild).
class OtherProgram
{
public:
    // Starts it and waits until it has started; its mark then is markPath().
    bool start(const QString& folder)
    {
        m_process.start(QStringLiteral(RAVELON_STARTCHILD), {folder});
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return false;
        }
        const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("started ")))
            return false;
        m_mark = line.mid(8);
        return true;
    }
    // Ends it as the user does; true when it ended normally.
    bool quit()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    // Ends it at once, as a crash does (SIGKILL).
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::CrashExit;
    }
    qint64 pid() const { return m_process.processId(); }
    QString markPath() const { return m_mark; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

    ~OtherProgram()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

private:
    QProcess m_process;
    QString m_mark;
};

QStringList filesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString withoutFolder(const QString& path)
{
    return QFileInfo(path).fileName();
}

// How the start-up message and the refusals begin for a holder.
QString holderStart(qint64 pid)
{
    return QStringLiteral("Prozess %1 auf dem Rechner %2")
        .arg(pid)
        .arg(QSysInfo::machineHostName());
}

} // namespace

class TestInUse : public Fixture
{
    Q_OBJECT

private slots:
    void cleanup();

    void markHeldForTheRunAndRemovedAtItsEnd();
    void secondProgramToldAndGoesOn();
    void markOfKilledProgramTakenOverSilently();
    void writingCommandsRefusedReadingOnesWork_data();
    void writingCommandsRefusedReadingOnesWork();
    void storeGoneWhileOpenIsNotCreatedAnew();
    void readOnlyFolderGetsNoMark();
};

void TestInUse::cleanup()
{
    startup::finish();
    store::installMarkFileOpener({});
    Fixture::cleanup();
}

// The mark sits beside the store for as long as the program runs, names it,
// and the program's normal end removes it.
void TestInUse::markHeldForTheRunAndRemovedAtItsEnd()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    store::repository().close();
    const QStringList before = filesOf(env().folder());

    OtherProgram other;
    QVERIFY(other.start(env().folder()));
    const QString mark = other.markPath();
    QCOMPARE(QFileInfo(mark).absolutePath(), QFileInfo(env().dbPath()).absolutePath());
    QCOMPARE(filesOf(env().folder()), QStringList(before + QStringList{withoutFolder(mark)}));
    const std::optional<QString> holder = store::inUseBy(env().dbPath());
    QVERIFY(holder);
    QVERIFY2(holder->startsWith(holderStart(other.pid())), qPrintable(*holder));
    QVERIFY2(holder->contains(", seit "), qPrintable(*holder));

    QVERIFY2(other.quit(), qPrintable(other.errors()));
    QCOMPARE(filesOf(env().folder()), before);
    QVERIFY(!store::inUseBy(env().dbPath()));

    // The same in this process: start-up takes it, the end of the run removes it.
    QVERIFY(startup::start(env().folder()));
    QVERIFY(QFile::exists(startup::useMarkPath()));
    QVERIFY(store::inUseBy(env().dbPath()));
    startup::finish();
    QCOMPARE(filesOf(env().folder()), before);
}

// A program that starts while another has the file open is told who has it,
// takes a mark of its own and works on, its writes guarded.
void TestInUse::secondProgramToldAndGoesOn()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    store::repository().close();
    OtherProgram first;
    QVERIFY(first.start(env().folder()));

    const QString prefix =
        QStringLiteral("Die Datei %1 ist bereits in Ravelon geöffnet: %2")
            .arg(QDir::toNativeSeparators(env().dbPath()), holderStart(first.pid()));
    rec().expectStartingWith(prefix);
    QVERIFY(startup::start(env().folder()));
    QVERIFY2(rec().verify(), qPrintable(rec().problems()));
    const messages::Message told = rec().shown().first();
    QCOMPARE(told.icon, messages::Icon::Information);
    QCOMPARE(told.buttons, messages::Buttons::Ok);
    QVERIFY2(told.text.endsWith(" Uhr. Sie können trotzdem weiterarbeiten. Vor jedem Speichern "
                                "wird geprüft, ob der Kunde dort inzwischen geändert oder "
                                "gelöscht wurde; dann wird nichts überschrieben."),
             qPrintable(told.text));

    // Both programs hold a mark.
    QVERIFY(QFile::exists(first.markPath()));
    QVERIFY(QFile::exists(startup::useMarkPath()));
    QVERIFY(store::inUseBy(env().dbPath(), nullptr)->contains(" und "));

    QVERIFY(customerwrites::update(0, {{"Vorname", "Berta"}}));
    QCOMPARE(readRows(env().dbPath()).first().Vorname, QString("Berta"));

    // A program started after this one names it to the first.
    OtherProgram third;
    QVERIFY(third.start(env().folder()));
    QVERIFY(third.quit());
    const QString thirdTold = third.errors();
    QVERIFY2(thirdTold.contains(holderStart(getpid())), qPrintable(thirdTold));
    QVERIFY(first.quit());
}

// A crash leaves the mark file behind, but nobody holds it: it keeps no
// command out, and the next start replaces it without a word.
void TestInUse::markOfKilledProgramTakenOverSilently()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    store::repository().close();
    const QStringList before = filesOf(env().folder());
    OtherProgram crashed;
    QVERIFY(crashed.start(env().folder()));
    const QString stale = crashed.markPath();
    QVERIFY(crashed.kill());
    QVERIFY(QFile::exists(stale));
    QVERIFY(!store::inUseBy(env().dbPath()));

    QVERIFY(startup::start(env().folder())); // no message expected
    QVERIFY(!QFile::exists(stale));
    QCOMPARE(filesOf(env().folder()),
             QStringList(before + QStringList{withoutFolder(startup::useMarkPath())}));
}

void TestInUse::writingCommandsRefusedReadingOnesWork_data()
{
    QTest::addColumn<QStringList>("args"); // DB is the store, COPY a new file
    QTest::addColumn<bool>("refused");
    QTest::newRow("create") << QStringList{"create", "DB"} << true;
    QTest::newRow("demo") << QStringList{"demo", "DB"} << true;
    QTest::newRow("import") << QStringList{"import", "Alt.mdb", "DB"} << true;
    QTest::newRow("backup onto it") << QStringList{"backup", "COPY", "DB"} << true;
    QTest::newRow("overview") << QStringList{"overview", "DB"} << false;
    QTest::newRow("structure") << QStringList{"structure", "DB", "1"} << false;
    QTest::newRow("export") << QStringList{"export", "DB"} << false;
    QTest::newRow("backup") << QStringList{"backup", "DB", "COPY"} << false;
}

// While a program has the store open, the commands that would write it are
// refused with the holder named, the file untouched; the reading ones work.
void TestInUse::writingCommandsRefusedReadingOnesWork()
{
    QFETCH(QStringList, args);
    QFETCH(bool, refused);
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    QVERIFY(startup::start(env().folder()));
    const QByteArray bytes = fileContents(env().dbPath());
    for (QString& arg : args) {
        if (arg == QLatin1String("DB"))
            arg = env().dbPath();
        else if (arg == QLatin1String("COPY"))
            arg = env().path("Kopie.mdb");
    }

    const ToolRun run = runTool(args);
    if (refused) {
        QCOMPARE(run.exitCode, 1);
        const QString refusal =
            QStringLiteral("ravelon-db: Die Datei %1 ist in Ravelon geöffnet: %2")
                .arg(QDir::toNativeSeparators(env().dbPath()), holderStart(getpid()));
        QVERIFY2(run.err.startsWith(refusal), qPrintable(run.err));
        QVERIFY2(run.err.trimmed().endsWith(
                     "Sie wird nicht geschrieben, solange ein Programm sie benutzt."),
                 qPrintable(run.err));
    } else {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    QCOMPARE(fileContents(env().dbPath()), bytes);
}

// A store removed while the program has it open is not made anew under it.
void TestInUse::storeGoneWhileOpenIsNotCreatedAnew()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    QVERIFY(startup::start(env().folder()));
    QVERIFY(QFile::remove(env().dbPath()));
    const ToolRun run = runTool({"create", env().dbPath()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(holderStart(getpid())), qPrintable(run.err));
    QVERIFY(!QFile::exists(env().dbPath()));
    startup::finish();
    QCOMPARE(runTool({"create", env().dbPath()}).exitCode, 0);
}

// A folder that takes no new file gets no mark and no word about it; the
// program starts as ever.
void TestInUse::readOnlyFolderGetsNoMark()
{
    QVERIFY(env().createStore({customer(1, "Anna", "Bäcker")}));
    store::repository().close();
    const QStringList before = filesOf(env().folder());
    const QFile::Permissions permissions = QFile::permissions(env().folder());
    // Root writes into any folder: the mark's creation fails as it would.
    if (geteuid() == 0) {
        store::installMarkFileOpener([](const QByteArray&) {
            errno = EROFS;
            return -1;
        });
    }
    QVERIFY(QFile::setPermissions(env().folder(), QFile::ReadOwner | QFile::ExeOwner));
    const bool started = startup::start(env().folder());
    const QStringList after = filesOf(env().folder());
    QFile::setPermissions(env().folder(), permissions);
    QVERIFY(started);
    QCOMPARE(store::repository().count(), 1);
    QVERIFY(startup::useMarkPath().isEmpty());
    QCOMPARE(after, before);
}

QTEST_MAIN(TestInUse)
#include "tst_inuse.moc"
