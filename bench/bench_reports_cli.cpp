// The reports of the command-line tool: time and peak memory of
// `ravelon-db structure` and `ravelon-db overview` on 100,000 and 1,000,000
// customers, each in a fresh child process, on a store with the index on Von
// and on one without it. The overview is set against a lean program on the
// SQLite C API that loads every column and prints the same bytes (this
// binary run with --lean); the bench checks that the bytes are the same.
// Beside them, the file's check alone as every open of the tool runs it
// (--check), and the engine's own check of pages and rules in one pass that
// it replaces (--engine-check).
// The stores are written by a child too (--write), so that the bench itself
// stays small: a child's peak memory starts from that of the process that
// spawned it. An argument names another ravelon-db to measure instead of the
// one built beside the bench. Everything is written into the run's own
// folder, which goes at the end.
#include "benchsupport.h"

#include "core/accounting/overview.h"
#include "core/accounting/recruitindex.h"
#include "core/rates/rates.h"
#include "core/store/database.h"
#include "core/store/kundensatz.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern char** environ;

namespace {

constexpr int Runs = 5;

QString toolPath()
{
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/ravelon-db");
    return QFileInfo(beside).absoluteFilePath();
}

struct ChildRun
{
    bool ok = false;
    double ms = 0.0;
    double cpuMs = 0.0; // user and system time, which other load on the machine sways less
    double peakMB = 0.0;
};

// Runs the program with its standard output in outFile and waits for it;
// the time is the wall clock, the memory the child's own peak.
ChildRun runChild(const QStringList& argv, const QString& outFile)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : argv)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> args;
    for (QByteArray& b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(outFile);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = benchsupport::millis(timer);
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The median wall-clock and processor times and the largest peak of Runs runs.
bool measure(const char* label, const QStringList& argv, const QString& outFile)
{
    std::vector<double> times, cpuTimes;
    double peak = 0.0;
    for (int i = 0; i < Runs; ++i) {
        const ChildRun run = runChild(argv, outFile);
        if (!run.ok) {
            std::fprintf(stderr, "%s failed\n", label);
            return false;
        }
        times.push_back(run.ms);
        cpuTimes.push_back(run.cpuMs);
        peak = std::max(peak, run.peakMB);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::printf("  %-34s %8.1f ms (median of %d; processor %7.1f ms), peak memory %6.1f MB\n",
                label, times[times.size() / 2], Runs, cpuTimes[cpuTimes.size() / 2], peak);
    std::fflush(stdout);
    return true;
}

// The file's check as every open of the tool runs it first (pages, and the
// rows against the table's rules beside them): the floor of what structure
// can take.
int fileCheck(const QString& path)
{
    const QString name = QStringLiteral("bench-check");
    bool whole = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        whole = db.open() && store::checkFile(db, path).ok();
    }
    QSqlDatabase::removeDatabase(name);
    return whole ? 0 : 1;
}

// The engine's own check in one pass. The connection may write, as the
// tool's does: only then does the check test every row against the table's
// rules too, which is most of its time.
int engineCheck(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return 1;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    bool whole = false;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        whole = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return whole ? 0 : 1;
}

// The lean program: every column through the C API, then the overview
// written as it is built.
int lean(const QString& path)
{
    QVector<Kundensatz> rows;
    if (!benchsupport::leanLoad(path, rows, true))
        return 1;
    const accounting::RecruitIndex index(rows);
    const QByteArray report =
        accounting::overviewReport(
            rows, accounting::computeOverview(rows, index, accounting::defaultRates()))
            .toUtf8();
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    return 0;
}

bool sameFiles(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
           fa.readAll() == fb.readAll();
}

bool addVonIndex(const QString& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "CREATE INDEX KundenVon ON Kunden (Von)", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Any index the store was made with goes, so that the bench measures a
// store without one whatever the stores are made with.
bool dropVonIndex(const QString& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    std::vector<QByteArray> names;
    if (ok && sqlite3_prepare_v2(db,
                                 "SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                 "tbl_name = 'Kunden' AND sql IS NOT NULL",
                                 -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    for (const QByteArray& name : names)
        ok = ok && sqlite3_exec(db, ("DROP INDEX \"" + name + "\"").constData(), nullptr, nullptr,
                                nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--lean"))
        return lean(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--check"))
        return fileCheck(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--engine-check"))
        return engineCheck(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--write")) {
        const benchsupport::RunFolder own;
        return benchsupport::writeGeneratedStore(args[2], args[3].toInt()) && dropVonIndex(args[2])
                   ? 0
                   : 1;
    }

    const benchsupport::RunFolder dir;
    const QString tool = args.size() == 2 ? QFileInfo(args[1]).absoluteFilePath() : toolPath();
    if (!QFileInfo(tool).isExecutable()) {
        std::fprintf(stderr, "no ravelon-db at %s\n", qPrintable(tool));
        return 1;
    }
    // The children read the rates of the run's own settings store: the defaults.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("settings"))));
    const QString toolOut = dir.filePath(QStringLiteral("tool.txt"));
    const QString leanOut = dir.filePath(QStringLiteral("lean.txt"));
    for (int count : {100000, 1000000}) {
        const QString indexed = dir.filePath(QStringLiteral("indexed-%1.mdb").arg(count));
        const QString plain = dir.filePath(QStringLiteral("plain-%1.mdb").arg(count));
        if (!runChild({app.applicationFilePath(), QStringLiteral("--write"), plain,
                       QString::number(count)},
                      QStringLiteral("/dev/null"))
                 .ok ||
            !QFile::copy(plain, indexed) || !addVonIndex(indexed))
            return 1;
        const qint64 mb = QFileInfo(plain).size() / (1024 * 1024);
        for (const auto& [name, file] :
             {std::pair{"with the index on Von", indexed}, std::pair{"without an index", plain}}) {
            std::printf("%d customers, %s (%lld MB without index):\n", count, name,
                        static_cast<long long>(mb));
            const QString middle = QString::number(count / 2);
            const QString last = QString::number(count);
            if (!measure("the file's check as the tool runs it",
                         {app.applicationFilePath(), QStringLiteral("--check"), file},
                         QStringLiteral("/dev/null")) ||
                !measure("quick_check with the rules in one pass",
                         {app.applicationFilePath(), QStringLiteral("--engine-check"), file},
                         QStringLiteral("/dev/null")) ||
                !measure("structure 1 (the first ID)",
                         {tool, QStringLiteral("structure"), file, QStringLiteral("1")}, toolOut) ||
                !measure("structure of the middle ID",
                         {tool, QStringLiteral("structure"), file, middle}, toolOut) ||
                !measure("structure of the last ID",
                         {tool, QStringLiteral("structure"), file, last}, toolOut) ||
                !measure("overview",
                         {tool, QStringLiteral("overview"), file, QStringLiteral("--crlf")},
                         toolOut) ||
                !measure("lean overview (every column)",
                         {app.applicationFilePath(), QStringLiteral("--lean"), file}, leanOut))
                return 1;
            if (!sameFiles(toolOut, leanOut)) {
                std::fprintf(stderr, "the overview differs from the lean program's\n");
                return 1;
            }
        }
    }
    return 0;
}
