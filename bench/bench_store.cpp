// Opening the store: time and peak memory of OpenDatenbank on 100,000 and
// 1,000,000 customers. Each measurement runs in a fresh process; the stores
// are written anew into the run's own folder, which goes at the end.
#include "benchsupport.h"
#include "core/store/database.h"
#include "core/store/repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace {

int measure(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    const store::OpenResult r = OpenDatenbank(folder);
    const qint64 ms = timer.elapsed();
    if (r.status != store::OpenStatus::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(openFailureText(r)));
        return 1;
    }
    std::printf("OpenDatenbank %8d customers: %6lld ms, peak memory %6.1f MB\n",
                store::repository().count(), static_cast<long long>(ms),
                benchsupport::peakKiB() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return benchsupport::measureEachSize(app.arguments(), {100000, 1000000}, measure);
}
