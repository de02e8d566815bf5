// Times the automatic backup of a store of 1,000,000 customers: the online
// copy into the folder beside the store, its check, the rename into place
// and the removal of what the keeping rules no longer hold.
#include "benchsupport.h"
#include "core/backup/autobackup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int Customers = 1000000;
constexpr double TargetMs = 500.0;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const benchsupport::RunFolder dir;
    const QString store = dir.filePath(QStringLiteral("Daten.mdb"));
    QElapsedTimer timer;
    timer.start();
    if (!benchsupport::writeGeneratedStore(store, Customers))
        return 1;
    std::printf("%-36s %9.1f ms (%lld bytes)\n", "store of 1,000,000 customers",
                benchsupport::millis(timer), static_cast<long long>(QFileInfo(store).size()));

    const struct
    {
        const char* what;
        autobackup::Occasion occasion;
    } runs[] = {{"daily backup", autobackup::Occasion::Daily},
                {"before \"Datenbank löschen\"", autobackup::Occasion::DeleteAll},
                {"before \"Kundenverknüpfungen löschen\"", autobackup::Occasion::ClearLinks},
                {"second daily backup", autobackup::Occasion::Daily}};
    int failures = 0;
    double slowest = 0;
    for (const auto& run : runs) {
        QString made;
        timer.restart();
        const store::Result r = autobackup::make(store, run.occasion, &made);
        const bool ok = r.ok();
        const QString error = r.error.description;
        const double ms = benchsupport::millis(timer);
        if (!ok) {
            std::fprintf(stderr, "%s failed: %s\n", run.what, qPrintable(error));
            ++failures;
            continue;
        }
        slowest = std::max(slowest, ms);
        std::printf("%-36s %9.1f ms  %s\n", run.what, ms, qPrintable(QFileInfo(made).fileName()));
    }
    std::printf("%-36s %9.1f ms (target under %.0f ms)%s\n", "slowest backup", slowest, TargetMs,
                slowest < TargetMs ? "" : "  OVER TARGET");
    std::printf("%-36s %9ld KiB\n", "peak memory (VmHWM)", benchsupport::peakKiB());
    return failures == 0 ? 0 : 1;
}
