// Opening the store against a lean load, on 100,000 and 1,000,000 customers:
// the engine's check at open (PRAGMA quick_check) and the store's own load
// each on their own, OpenDatenbank (check and load, as the start-up runs
// them) and a lean program's load of every column through the SQLite C API
// that checks nothing. The last two each run as a program starts, in a
// fresh process (this binary run with --open or --lean) that times its work
// alone; the ratio of the two is the figure that counts. The stores are generated in the run's own
// folder, which goes at the end; each count is measured in a fresh process,
// every figure the median of Runs runs with the file in the system's cache.
#include "benchsupport.h"
#include "core/store/database.h"
#include "core/store/loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 5;

// The time of work on a connection of its own to the file, opening and
// cleaning up left out; -1 when it failed.
double timed(const QString& path, const std::function<bool(QSqlDatabase&)>& work)
{
    const QString name = QStringLiteral("bench-check");
    double ms = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QElapsedTimer timer;
            timer.start();
            if (work(db))
                ms = benchsupport::millis(timer);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ms;
}

// The time a fresh process of this binary reports for its work (--open
// FOLDER or --lean PATH); -1 when it failed.
double inChild(const QString& mode, const QString& where)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode, where});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int measure(const QString& folder)
{
    const QString path = store::findDatenbank(folder);
    // The four in turn, so that each meets the cache as the others do.
    std::vector<double> check, load, open, lean;
    int rows = 0;
    for (int run = 0; run < Runs; ++run) {
        const double c =
            timed(path, [&](QSqlDatabase& db) { return store::checkFile(db, path).ok(); });
        QVector<Kundensatz> records; // freed outside the timed parts
        const double l =
            timed(path, [&](QSqlDatabase& db) { return store::loadAll(db, records).ok(); });
        rows = int(records.size());
        records = QVector<Kundensatz>();
        const double o = inChild(QStringLiteral("--open"), folder);
        const double n = inChild(QStringLiteral("--lean"), path);
        if (c < 0 || l < 0 || o < 0 || n < 0) {
            std::fprintf(stderr, "%s: the store does not open\n", qPrintable(path));
            return 1;
        }
        check.push_back(c);
        load.push_back(l);
        open.push_back(o);
        lean.push_back(n);
    }
    const double leanMs = median(lean);
    const double openMs = median(open);
    std::printf("%8d customers (median of %d): check %6.1f ms, load %6.1f ms; OpenDatenbank "
                "%6.1f ms, lean load of every column %6.1f ms: %.2f x the lean load; peak memory "
                "of the check and the load alone %6.1f MB\n",
                rows, Runs, median(check), median(load), openMs, leanMs,
                leanMs > 0 ? openMs / leanMs : 0.0, benchsupport::peakKiB() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--lean")) {
        QVector<Kundensatz> records;
        QElapsedTimer timer;
        timer.start();
        if (!benchsupport::leanLoad(args[2], records))
            return 1;
        std::printf("%.3f\n", benchsupport::millis(timer));
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--open")) {
        const benchsupport::RunFolder settings; // the child's settings are its own
        QElapsedTimer timer;
        timer.start();
        if (OpenDatenbank(args[2]).status != store::OpenStatus::Ok)
            return 1;
        std::printf("%.3f\n", benchsupport::millis(timer));
        return 0;
    }
    return benchsupport::measureEachSize(app.arguments(), {100000, 1000000}, measure);
}
