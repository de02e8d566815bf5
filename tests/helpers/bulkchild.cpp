// Runs one bulk operation of the maintenance window on the Daten.mdb of a
// folder, so that a test can kill the process in the middle of it.
//
//     bulkchild FOLDER delete|unlink
//
// Prints "start" just before the operation and "done <ms>" after it.
#include "core/store/database.h"
#include "core/store/recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[2], "delete") != 0 && std::strcmp(argv[2], "unlink") != 0)) {
        std::fprintf(stderr, "usage: bulkchild FOLDER delete|unlink\n");
        return 2;
    }
    const store::OpenResult opened = OpenDatenbank(QString::fromLocal8Bit(argv[1]));
    if (opened.status != store::OpenStatus::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(openFailureText(opened)));
        return 3;
    }
    const bool deleting = std::strcmp(argv[2], "delete") == 0;
    std::printf("start\n");
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    const bool ok = deleting ? store::rs().deleteAll() : store::rs().clearAllLinks();
    std::printf("%s %lld\n", ok ? "done" : "failed", static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
    return ok ? 0 : 1;
}
