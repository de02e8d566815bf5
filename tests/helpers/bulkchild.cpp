// Runs one bulk operation of the maintenance window on the Daten.mdb of a
// folder and kills itself at one of its steps, so that a test can look at
// what the file holds after a process died there.
//
//     bulkchild FOLDER delete|unlink STEP
//
// STEP is before-transaction, in-statement, before-commit or after-commit.
// A run that gets past its step prints "done" (or "failed") and exits.
#include "core/store/bulkstep.h"
#include "core/store/database.h"
#include "core/store/repository.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sqlite3.h>

namespace {

using store::BulkStep;

// Ends the process as a power cut or a kill would: no destructor, no
// rollback, no closing of the file.
[[noreturn]] void die()
{
    std::raise(SIGKILL);
    std::_Exit(99); // not reached
}

sqlite3* storeHandle()
{
    const QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::connectionNames().value(0), false);
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

int spilledPages(sqlite3* db)
{
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &current, &highest, 0);
    return current;
}

sqlite3* handle = nullptr;
int spilledBefore = 0;

// Called by SQLite between the statement's instructions: once part of the
// change has gone from the page cache into the file itself, the statement
// is in its middle.
int killInStatement(void*)
{
    if (spilledPages(handle) > spilledBefore)
        die();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const struct
    {
        const char* name;
        BulkStep step;
    } steps[] = {{"before-transaction", BulkStep::BeforeTransaction},
                 {"in-statement", BulkStep::BeforeStatement},
                 {"before-commit", BulkStep::BeforeCommit},
                 {"after-commit", BulkStep::AfterCommit}};
    const auto* killAt = std::end(steps);
    if (argc == 4)
        killAt = std::find_if(std::begin(steps), std::end(steps),
                              [&](const auto& s) { return std::strcmp(argv[3], s.name) == 0; });
    if (killAt == std::end(steps) ||
        (std::strcmp(argv[2], "delete") != 0 && std::strcmp(argv[2], "unlink") != 0)) {
        std::fprintf(stderr, "usage: bulkchild FOLDER delete|unlink STEP\n");
        return 2;
    }
    const store::OpenResult opened = OpenDatenbank(QString::fromLocal8Bit(argv[1]));
    if (opened.status != store::OpenStatus::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(openFailureText(opened)));
        return 3;
    }
    handle = storeHandle();
    if (!handle) {
        std::fprintf(stderr, "no SQLite handle\n");
        return 3;
    }
    // A page cache this small cannot hold the change: SQLite writes part of
    // it into the file before the commit, so that a kill from then on leaves
    // a half-written file that only the journal can put right.
    sqlite3_exec(handle, "PRAGMA cache_size = 10", nullptr, nullptr, nullptr);

    const bool inStatement = std::strcmp(killAt->name, "in-statement") == 0;
    store::setBulkStepHook([&](BulkStep step) {
        if (step != killAt->step)
            return;
        if (!inStatement)
            die();
        spilledBefore = spilledPages(handle);
        sqlite3_progress_handler(handle, 1, &killInStatement, nullptr);
    });
    const bool deleting = std::strcmp(argv[2], "delete") == 0;
    const bool ok =
        bool(deleting ? store::repository().deleteAll() : store::repository().clearAllLinks());
    std::printf("%s\n", ok ? "done" : "failed");
    std::fflush(stdout);
    return ok ? 0 : 1;
}
