// Writes a new store file of generated customers as the copy command does
// and kills itself at one of its steps, so that a test can look at what is
// left under the target name after a process died there.
//
//     copychild TARGET COUNT STEP
//
// STEP is in-fill (in the middle of writing the customers, with part of them
// already in the file), written, synced, named or none. A run that gets past
// its step prints "done" (or the German reason) and exits.
#include "core/exchange/transfer.h"
#include "core/store/kundensatz.h"

#include <QCoreApplication>
#include <QVector>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sqlite3.h>

namespace {

using transfer::CopyStep;

// Ends the process as a power cut or a kill would: no destructor, no
// rollback, no closing of the file.
[[noreturn]] void die()
{
    std::raise(SIGKILL);
    std::_Exit(99); // not reached
}

bool isTemporary(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    const size_t length = name ? std::strlen(name) : 0;
    return length > 4 && std::strcmp(name + length - 4, ".tmp") == 0;
}

// Called by SQLite between a statement's instructions: once part of the
// customers have gone from the page cache into the temporary file inside
// the writing transaction, the copy is in its middle.
int killInFill(void* context)
{
    auto* db = static_cast<sqlite3*>(context);
    if (sqlite3_get_autocommit(db))
        return 0;
    int spilled = 0;
    int highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &spilled, &highest, 0);
    if (spilled > 0)
        die();
    return 0;
}

// Runs for every connection the process opens: the temporary file's get a
// page cache too small for the customers, so that SQLite writes part of
// them into the file before the commit.
int watchConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    if (isTemporary(db)) {
        sqlite3_exec(db, "PRAGMA cache_size = 10", nullptr, nullptr, nullptr);
        sqlite3_progress_handler(db, 1, &killInFill, db);
    }
    return SQLITE_OK;
}

QVector<Kundensatz> generated(int count)
{
    QVector<Kundensatz> rows;
    rows.reserve(count);
    for (qint32 id = 1; id <= count; ++id) {
        Kundensatz k;
        k.ID = id;
        k.Active = id % 7 != 0;
        k.Vorname = QStringLiteral("Vorname %1").arg(id);
        k.Nachname = QStringLiteral("Nachname %1").arg(id);
        k.KundenNummer = QStringLiteral("K-%1").arg(id, 6, 10, QLatin1Char('0'));
        k.Preis = id % 100 + 0.5;
        k.Von = id % 3 == 0 ? 0 : id / 2;
        rows.append(k);
    }
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const struct
    {
        const char* name;
        int step; // a CopyStep, -1 for in-fill, -2 for none
    } steps[] = {{"in-fill", -1},
                 {"written", int(CopyStep::Written)},
                 {"synced", int(CopyStep::Synced)},
                 {"named", int(CopyStep::Named)},
                 {"none", -2}};
    const auto* killAt = std::end(steps);
    if (argc == 4)
        killAt = std::find_if(std::begin(steps), std::end(steps),
                              [&](const auto& s) { return std::strcmp(argv[3], s.name) == 0; });
    const int count = argc == 4 ? std::atoi(argv[2]) : 0;
    if (killAt == std::end(steps) || count < 1) {
        std::fprintf(stderr, "usage: copychild TARGET COUNT STEP\n");
        return 2;
    }
    if (killAt->step == -1)
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchConnection));
    transfer::setCopyStepHook([&](CopyStep step, const QString&) {
        if (int(step) == killAt->step)
            die();
    });
    const store::Result r =
        transfer::writeNewStore(QString::fromLocal8Bit(argv[1]), generated(count));
    std::printf("%s\n", r ? "done" : qPrintable(r.error.description));
    std::fflush(stdout);
    return r ? 0 : 1;
}
