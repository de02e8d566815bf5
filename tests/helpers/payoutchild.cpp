// Books one payout run on the Daten.mdb of a folder and kills itself at one
// of its steps, so that a test can look at what the file holds after a
// process died there.
//
//     payoutchild FOLDER STEP
//
// STEP is before-transaction, ledger-made, half-the-items, before-commit or
// after-commit. A run that gets past its step prints "done" (or "failed").
#include "core/payout/filerun.h"
#include "core/store/database.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

using payout::RunStep;

// Ends the process as a power cut or a kill would: no destructor, no
// rollback, no closing of the file.
[[noreturn]] void die()
{
    std::raise(SIGKILL);
    std::_Exit(99); // not reached
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const struct
    {
        const char* name;
        RunStep step;
    } steps[] = {{"before-transaction", RunStep::BeforeTransaction},
                 {"ledger-made", RunStep::LedgerMade},
                 {"half-the-items", RunStep::HalfTheItems},
                 {"before-commit", RunStep::BeforeCommit},
                 {"after-commit", RunStep::AfterCommit}};
    const auto* killAt = std::end(steps);
    if (argc == 3)
        killAt = std::find_if(std::begin(steps), std::end(steps),
                              [&](const auto& s) { return std::strcmp(argv[2], s.name) == 0; });
    if (killAt == std::end(steps)) {
        std::fprintf(stderr, "usage: payoutchild FOLDER STEP\n");
        return 2;
    }
    payout::setRunStepHook([&](RunStep step) {
        if (step == killAt->step)
            die();
    });
    payout::RunRequest request;
    request.kind = payout::RunKind::Book;
    request.date = QDate(2026, 12, 31);
    request.rates = accounting::defaultRates();
    const QString path = store::findDatenbank(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    const payout::RunOutcome out = payout::runOnFile(path, request);
    std::printf("%s\n", out.booked ? "done" : "failed");
    std::fflush(stdout);
    return out.booked ? 0 : 1;
}
