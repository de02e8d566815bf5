// The store on a PostgreSQL server against the file: on 100,000 and
// 1,000,000 customers, the time to load every customer from the file
// (SqliteBackend::loadAll) and from a private server on this machine over
// its Unix socket (PgBackend::loadAll), their ratio, and the time of
// `ravelon-db overview` and of `ravelon-db structure` of one customer on
// both, whose outputs must be the same bytes, the structure's with its peak
// memory. Each time is the best of a few runs. At 100,000 customers also the
// resident memory of a desk's copy (the application's repository on the server) that
// took every customer changed once by 20 desks at the same time, each
// customer in a guarded save of its own, against a desk started afresh on
// the changed store; every save reported as done must be on the server.
// The desks and the measured tools run in processes of their own (this
// program started again with "desk URI fresh|changed", "writer URI SHARE"
// or "peak ARGS..."). The server, its data folder and the
// stores live in the run's own folder, which goes at the end.
#include "benchsupport.h"

#include "support/pgserver.h"
#include "support/sqlconnection.h"

#include "core/server/server.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "core/store/sqlitebackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <memory>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <libpq-fe.h>
#include <sys/resource.h>

namespace {

constexpr int Runs = 3;

// The store of the file or the server, opened as the program opens it;
// null after a message on stderr.
std::unique_ptr<store::Backend> openStore(const QString& fileOrUri)
{
    store::OpenResult result;
    if (server::isServerUri(fileOrUri)) {
        std::unique_ptr<store::Backend> backend = server::openServer(fileOrUri, result);
        if (!backend)
            std::fprintf(stderr, "%s\n", qPrintable(result.reason));
        return backend;
    }
    QSqlDatabase db;
    result = store::openStoreFile(fileOrUri, QStringLiteral("bench-server-file"), db);
    if (result.status != store::OpenStatus::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result.reason));
        return nullptr;
    }
    return std::make_unique<store::SqliteBackend>(db);
}

// The best time of loading every customer, in milliseconds; negative after
// a message. count receives how many there were.
double bestLoad(const QString& fileOrUri, qsizetype& count)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < Runs; ++run) {
        const std::unique_ptr<store::Backend> backend = openStore(fileOrUri);
        if (!backend)
            return -1.0;
        QVector<Kundensatz> rows;
        store::LoadDetail detail;
        QElapsedTimer timer;
        timer.start();
        if (const store::Result loaded = backend->loadAll(rows, detail); !loaded) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(loaded.error.description));
            return -1.0;
        }
        best = std::min(best, benchsupport::millis(timer));
        count = rows.size();
    }
    return best;
}

// The best wall time of `ravelon-db COMMAND STORE ARGS... --rates=...` on
// the store, its output in outFile; negative after a message.
double bestReport(const QString& command, const QString& fileOrUri, const QStringList& args,
                  const QString& outFile)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < Runs; ++run) {
        QProcess tool;
        tool.setStandardOutputFile(outFile);
        QElapsedTimer timer;
        timer.start();
        tool.start(QStringLiteral(RAVELON_DB_TOOL),
                   QStringList{command, fileOrUri} + args +
                       QStringList{QStringLiteral("--rates=7;4;3;2,5")});
        if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0) {
            std::fprintf(stderr, "ravelon-db %s failed: %s\n", qPrintable(command),
                         tool.readAllStandardError().constData());
            return -1.0;
        }
        best = std::min(best, benchsupport::millis(timer));
    }
    return best;
}

// In the child: runs ravelon-db with these arguments, its output thrown
// away, and prints its peak resident memory in KiB, the only child's.
int toolPeak(const QStringList& args)
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QStringLiteral(RAVELON_DB_TOOL), args);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return 1;
    struct rusage usage
    {
    };
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

// The peak resident memory of `ravelon-db structure STORE ID`, in KiB,
// measured in a child process of its own; -1 after a message.
long structurePeakKiB(const QString& fileOrUri, qint32 id)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("peak"), QStringLiteral("structure"), fileOrUri,
                 QString::number(id), QStringLiteral("--rates=7;4;3;2,5")});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "ravelon-db structure failed\n");
        return -1;
    }
    return child.readAllStandardOutput().trimmed().toLong();
}

// Whether the two files hold the same bytes; says so on stderr when not.
bool sameBytes(const QString& a, const QString& b, const char* what)
{
    QFile fa(a), fb(b);
    if (fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
        fa.readAll() == fb.readAll())
        return true;
    std::fprintf(stderr, "the %s of the file and the server differ\n", what);
    return false;
}

// `ravelon-db structure` of the first customer (a root of the generated
// trees) on the file, read through the index on Von that the tool gives the
// files it makes, and on the server, through its recursive query: time,
// peak memory, and the same bytes.
bool measureStructure(const QString& file, const QString& uri, qsizetype count,
                      const benchsupport::RunFolder& run)
{
    if (!runSql(file, {QStringLiteral("CREATE INDEX IF NOT EXISTS KundenVon ON Kunden (Von)")}))
        return false;
    const QString fileOut = run.filePath(QStringLiteral("structure-file.txt"));
    const QString serverOut = run.filePath(QStringLiteral("structure-server.txt"));
    const QStringList id{QStringLiteral("1")};
    const double fileMs = bestReport(QStringLiteral("structure"), file, id, fileOut);
    const double serverMs = bestReport(QStringLiteral("structure"), uri, id, serverOut);
    const long fileKiB = structurePeakKiB(file, 1);
    const long serverKiB = structurePeakKiB(uri, 1);
    const bool same = sameBytes(fileOut, serverOut, "structures");
    QFile::remove(fileOut);
    QFile::remove(serverOut);
    if (fileMs < 0 || serverMs < 0 || fileKiB < 0 || serverKiB < 0 || !same)
        return false;
    std::printf("%8lld customers  ravelon-db structure: file %8.1f ms %6.1f MiB, server %8.1f ms "
                "%6.1f MiB, server/file %.2f\n",
                static_cast<long long>(count), fileMs, fileKiB / 1024.0, serverMs,
                serverKiB / 1024.0, serverMs / fileMs);
    std::fflush(stdout);
    return true;
}

// The customers of the file on the server's new database, as ravelon-db
// copy writes them.
bool fillServer(const QString& file, const QString& uri)
{
    if (const store::Result made = server::createServerTable(uri); !made) {
        std::fprintf(stderr, "%s\n", qPrintable(made.error.description));
        return false;
    }
    QVector<Kundensatz> rows;
    {
        const std::unique_ptr<store::Backend> from = openStore(file);
        store::LoadDetail detail;
        if (!from || !from->loadAll(rows, detail))
            return false;
    }
    const std::unique_ptr<store::Backend> to = openStore(uri);
    if (!to)
        return false;
    if (const store::Result written = to->insertAll(rows);
        written.outcome != store::Outcome::Done) {
        std::fprintf(stderr, "copy to the server failed: %s\n",
                     qPrintable(written.error.description));
        return false;
    }
    return true;
}

// How many desks change the customers, each its own share, one guarded
// save at a time, as a desk's "Änderungen speichern" writes it.
constexpr int Writers = 20;

QString changedRemark(qint32 id)
{
    return QStringLiteral("Geändert %1").arg(id);
}

// In a writer's child: changes the Bemerkung of every customer whose ID
// leaves the given remainder by Writers, each in a save of its own guarded
// against the value it read; prints how many saves were reported as done.
int writeShare(const QString& uri, int share)
{
    const std::unique_ptr<store::Backend> desk = openStore(uri);
    QVector<Kundensatz> rows;
    store::LoadDetail detail;
    if (!desk)
        return 1;
    if (const store::Result loaded = desk->loadAll(rows, detail); !loaded) {
        std::fprintf(stderr, "writer %d cannot load: %s\n", share,
                     qPrintable(loaded.error.description));
        return 1;
    }
    constexpr kunden::Columns Remark = kunden::flagOf(kunden::Bemerkung);
    long done = 0;
    for (const Kundensatz& row : rows) {
        if (row.ID % Writers != share)
            continue;
        Kundensatz changed = row;
        changed.Bemerkung = changedRemark(row.ID);
        const store::Result written = desk->update({row, nullptr, Remark}, changed, Remark);
        if (written.outcome == store::Outcome::Done)
            ++done;
        else
            std::fprintf(stderr, "writer %d, customer %d: %s\n", share, row.ID,
                         qPrintable(written.error.description));
    }
    std::printf("%ld\n", done);
    return 0;
}

// Changes every customer's Bemerkung once through Writers desks of their
// own, the desk taking what changed meanwhile; then waits until the desk
// has every change, and counts the saves reported as done and the changes
// found on the server. False after a message.
bool changeEveryCustomer(const QString& uri, long& reported, long& stored)
{
    store::CustomerRepository& desk = store::repository();
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int share = 0; share < Writers; ++share) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers.back()->start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("writer"), uri, QString::number(share)});
    }
    const auto running = [&] {
        return std::any_of(writers.cbegin(), writers.cend(),
                           [](const auto& w) { return w->state() != QProcess::NotRunning; });
    };
    while (running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        desk.takeOutsideChanges();
        QThread::msleep(5);
    }
    reported = 0;
    for (const auto& w : writers) {
        if (w->exitStatus() != QProcess::NormalExit || w->exitCode() != 0) {
            std::fprintf(stderr, "a writer failed\n");
            return false;
        }
        reported += w->readAllStandardOutput().trimmed().toLong();
    }
    const auto allTaken = [&] {
        return std::all_of(desk.records().cbegin(), desk.records().cend(),
                           [](const Kundensatz& k) { return k.Bemerkung == changedRemark(k.ID); });
    };
    for (int wait = 0; !allTaken() && wait < 1000; ++wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
        desk.takeOutsideChanges();
    }
    if (!allTaken()) {
        std::fprintf(stderr, "the desk did not take every change\n");
        return false;
    }
    PGconn* check = PQconnectdb(uri.toUtf8().constData());
    PGresult* found = PQexec(check, "SELECT count(*) FROM Kunden "
                                    "WHERE Bemerkung = 'Geändert ' || ID");
    stored = PQresultStatus(found) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(found, 0, 0)).toLong()
                                                      : -1;
    PQclear(found);
    PQfinish(check);
    if (stored != reported || reported != desk.count()) {
        std::fprintf(stderr, "%ld saves reported as done, %ld on the server\n", reported, stored);
        return false;
    }
    return true;
}

// In the child: the resident memory the desk's copy takes, in KiB.
int deskMemory(const QString& uri, bool changed)
{
    const long before = benchsupport::residentKiB();
    store::OpenResult result;
    std::unique_ptr<store::Backend> backend = server::openServer(uri, result);
    if (!backend || !store::repository().open(std::move(backend))) {
        std::fprintf(stderr, "the desk cannot open the server: %s\n", qPrintable(result.reason));
        return 1;
    }
    long reported = 0, stored = 0;
    if (changed && !changeEveryCustomer(uri, reported, stored))
        return 1;
    std::printf("%ld %ld %ld %ld\n", benchsupport::residentKiB() - before,
                benchsupport::residentKiB(), reported, stored);
    return 0;
}

// What a desk's process holds in resident memory, in KiB: its copy alone,
// and the whole process.
struct DeskMemory
{
    long copy = -1;
    long process = -1;
    // The saves the writers reported as done, and the changes on the server.
    long reported = 0;
    long stored = 0;
};

// The memory of a desk in a child process; copy -1 after a message.
DeskMemory deskKiB(const QString& uri, const QString& mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("desk"), uri, mode});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the desk failed: %s\n", child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0, "-1").toLong(), figures.value(1, "-1").toLong(),
            figures.value(2, "0").toLong(), figures.value(3, "0").toLong()};
}

// The desk that took every change against one started afresh on the
// changed store: the same customers, loaded in one piece.
bool measureDeskMemory(const QString& uri, qsizetype count)
{
    const DeskMemory changed = deskKiB(uri, QStringLiteral("changed"));
    const DeskMemory fresh =
        changed.copy < 0 ? DeskMemory() : deskKiB(uri, QStringLiteral("fresh"));
    if (fresh.copy < 0 || changed.copy < 0)
        return false;
    std::printf("%8lld customers  desk's copy: every customer changed once %7.1f MiB, "
                "started afresh %7.1f MiB, changed/fresh %.2f (process %.1f against %.1f MiB, "
                "%.2f)\n",
                static_cast<long long>(count), changed.copy / 1024.0, fresh.copy / 1024.0,
                double(changed.copy) / double(fresh.copy), changed.process / 1024.0,
                fresh.process / 1024.0, double(changed.process) / double(fresh.process));
    std::printf("%8lld customers  %d desks saving at once: %ld saves reported as done, %ld of "
                "them on the server\n",
                static_cast<long long>(count), Writers, changed.reported, changed.stored);
    std::fflush(stdout);
    return true;
}

int measure(PgServer& pg, const benchsupport::RunFolder& run, int count)
{
    const QString file = run.filePath(QStringLiteral("Daten-%1.mdb").arg(count));
    const QString dbname = QStringLiteral("kunden%1").arg(count);
    if (!benchsupport::writeGeneratedStore(file, count) || !pg.createDatabase(dbname))
        return 1;
    const QString uri = pg.uri(dbname);
    if (!fillServer(file, uri))
        return 1;

    qsizetype fileRows = 0, serverRows = 0;
    const double fileMs = bestLoad(file, fileRows);
    const double serverMs = bestLoad(uri, serverRows);
    if (fileMs < 0 || serverMs < 0 || fileRows != serverRows)
        return 1;
    std::printf("%8lld customers  load: file %8.1f ms, server %8.1f ms, server/file %.2f\n",
                static_cast<long long>(fileRows), fileMs, serverMs, serverMs / fileMs);

    const QString fileOut = run.filePath(QStringLiteral("overview-file.txt"));
    const QString serverOut = run.filePath(QStringLiteral("overview-server.txt"));
    const double fileReport = bestReport(QStringLiteral("overview"), file, {}, fileOut);
    const double serverReport = bestReport(QStringLiteral("overview"), uri, {}, serverOut);
    if (fileReport < 0 || serverReport < 0 || !sameBytes(fileOut, serverOut, "overviews"))
        return 1;
    std::printf("%8lld customers  ravelon-db overview: file %8.1f ms, server %8.1f ms, "
                "server/file %.2f\n",
                static_cast<long long>(fileRows), fileReport, serverReport,
                serverReport / fileReport);
    std::fflush(stdout);
    if (count == 100000 && !measureDeskMemory(uri, fileRows))
        return 1;
    if (!measureStructure(file, uri, fileRows, run))
        return 1;

    // Room for the next size.
    QFile::remove(file);
    QFile::remove(fileOut);
    QFile::remove(serverOut);
    return pg.psql(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE %1").arg(dbname)) ? 0
                                                                                               : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("writer"))
        return writeShare(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == QStringLiteral("desk"))
        return deskMemory(args[2], args[3] == QStringLiteral("changed"));
    if (args.size() > 2 && args[1] == QStringLiteral("peak"))
        return toolPeak(args.mid(2));
    benchsupport::RunFolder run;
    // The server's folder goes into the run's own; the server's account
    // (postgres, when the bench runs as root) must reach its socket there.
    QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeGroup | QFile::ExeOther);
    qputenv("TMPDIR", QFile::encodeName(run.path()));
    PgServer pg;
    if (!pg.setUp()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(pg.error()));
        return 1;
    }
    for (const int count : {100000, 1000000}) {
        if (const int code = measure(pg, run, count))
            return code;
    }
    return 0;
}
