// The engine's check at open (PRAGMA quick_check) against the load of the
// table, on 100,000 and 1,000,000 customers. The stores are generated in the
// run's own folder, which goes at the end; each count is measured in a fresh
// process, every figure the best of three runs with the file in the system's
// cache.
#include "benchsupport.h"
#include "core/store/database.h"
#include "core/store/loader.h"
#include "core/store/recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Runs = 3;

// The time of work on a connection of its own to the file, opening and
// cleaning up left out; -1 when it failed.
qint64 timed(const QString& path, const std::function<bool(QSqlDatabase&)>& work)
{
    const QString name = QStringLiteral("bench-check");
    qint64 ms = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QElapsedTimer timer;
            timer.start();
            if (work(db))
                ms = timer.elapsed();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ms;
}

int measure(const QString& folder)
{
    const QString path = store::findDatenbank(folder);
    // The three in turn, so that each meets the memory and the cache as the others do.
    qint64 check = 0, load = 0, open = 0;
    int rows = 0;
    for (int run = 0; run < Runs; ++run) {
        const qint64 c =
            timed(path, [&](QSqlDatabase& db) { return store::checkFile(db, path).isEmpty(); });
        QVector<Kundensatz> records; // freed outside the timed part
        const qint64 l = timed(path, [&](QSqlDatabase& db) {
            store::EngineError error;
            return store::loadAll(db, records, error);
        });
        rows = int(records.size());
        records = QVector<Kundensatz>();
        QElapsedTimer timer;
        timer.start();
        const bool opened = OpenDatenbank(folder).status == store::OpenStatus::Ok;
        const qint64 o = timer.elapsed();
        store::rs().close();
        if (c < 0 || l < 0 || !opened) {
            std::fprintf(stderr, "%s: the store does not open\n", qPrintable(path));
            return 1;
        }
        check = run == 0 ? c : std::min(check, c);
        load = run == 0 ? l : std::min(load, l);
        open = run == 0 ? o : std::min(open, o);
    }
    std::printf("%8d customers: check %5lld ms, load %5lld ms (the check costs %3.0f %% of the "
                "load); OpenDatenbank with the check %5lld ms, peak memory %6.1f MB\n",
                rows, static_cast<long long>(check), static_cast<long long>(load),
                load > 0 ? 100.0 * double(check) / double(load) : 0.0, static_cast<long long>(open),
                benchsupport::peakKiB() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return benchsupport::measureEachSize(app.arguments(), {100000, 1000000}, measure);
}
