// Payout runs on a store of 1,000,000 customers (or the count given): the
// program's own load of the store, a dry run, the first run, a run after 1 %
// of the customers changed their price, each beside the floor of a lean
// program that only inserts the same rows with one prepared statement in one
// transaction, and the peak memory.
#include "benchsupport.h"
#include "core/payout/filerun.h"
#include "core/payout/statement.h"
#include "core/store/database.h"
#include "core/store/ledgertables.h"
#include "core/store/repository.h"
#include "core/store/sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace {

using benchsupport::millis;

// The lean floor: the rows alone, one prepared statement, one transaction,
// into a new file holding only the table.
double leanInsert(const QString& path, const std::vector<payout::Posten>& rows)
{
    QFile::remove(path);
    QElapsedTimer timer;
    timer.start();
    sqlite::Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QString create = store::ledger::createStatements(kunden::Engine::File)[1];
    if (!db.exec(create.toUtf8().constData()) || !db.exec("BEGIN"))
        return -1;
    sqlite::Statement insert(db.handle(), store::ledger::insertSql(store::ledger::Posten).toUtf8());
    for (const payout::Posten& p : rows) {
        insert.bind(1, qint64(p.Lauf));
        insert.bind(2, qint64(p.Empfaenger));
        insert.bind(3, qint64(p.Kunde));
        insert.bind(4, qint64(p.Linie));
        insert.bind(5, p.Preis);
        insert.bind(6, p.Satz);
        insert.bind(7, p.Betrag);
        insert.bind(8, payout::grundText(p.grund));
        insert.bind(9, p.KundenNummer);
        insert.bind(10, p.Vorname);
        insert.bind(11, p.Nachname);
        if (insert.step() != SQLITE_DONE)
            return -1;
        insert.reset();
    }
    if (!db.exec("COMMIT"))
        return -1;
    return millis(timer);
}

bool timedRun(const QString& path, payout::RunKind kind, const QDate& day, double* ms,
              payout::RunOutcome* out)
{
    payout::RunRequest request;
    request.kind = kind;
    request.date = day;
    request.rates = accounting::defaultRates();
    QElapsedTimer timer;
    timer.start();
    *out = payout::runOnFile(path, request);
    *ms = millis(timer);
    if (!out->result) {
        std::fprintf(stderr, "run failed: %s (%d)\n", qPrintable(out->result.error.description),
                     out->result.error.number);
        return false;
    }
    return true;
}

void line(const char* what, double ms, const char* beside = "")
{
    std::printf("  %-44s %9.1f ms%s\n", what, ms, beside);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, atoi(argv[1])) : 1000000;
    const benchsupport::RunFolder dir;
    const QString folder = dir.path();
    const QString path = dir.filePath(QStringLiteral("Daten.mdb"));
    if (!benchsupport::writeGeneratedStore(path, count))
        return 1;
    std::printf("payout runs on %d customers\n", count);

    QElapsedTimer timer;
    timer.start();
    if (OpenDatenbank(folder).status != store::OpenStatus::Ok)
        return 1;
    const double load = millis(timer);
    store::repository().close();
    line("the program's load (OpenDatenbank)", load);

    const QDate day(2026, 12, 31);
    double dryMs = 0;
    payout::RunOutcome dry;
    if (!timedRun(path, payout::RunKind::Dry, day, &dryMs, &dry))
        return 1;
    char beside[96];
    std::snprintf(beside, sizeof beside, "  (%.2f x the load; %zu items, target 2 x)", dryMs / load,
                  dry.plan.posten.size());
    line("dry run", dryMs, beside);

    double firstMs = 0;
    payout::RunOutcome first;
    if (!timedRun(path, payout::RunKind::Book, day, &firstMs, &first))
        return 1;
    const double floor = leanInsert(dir.filePath(QStringLiteral("lean.mdb")), first.plan.posten);
    std::snprintf(beside, sizeof beside, "  (%.2f x (1.5 x floor + dry run), target 1 x)",
                  firstMs / (1.5 * floor + dryMs));
    line("first run", firstMs, beside);
    line("lean floor: the same items inserted", floor);
    std::printf("  %-44s %9.1f MB  (target 1536 MB)\n", "peak memory up to the first run",
                double(benchsupport::peakKiB()) / 1024.0);

    {
        // 1 % of the customers change their price.
        sqlite::Connection db(path, SQLITE_OPEN_READWRITE);
        const char* change = "UPDATE Kunden SET Preis = Preis + 10 WHERE ID % 100 = 7";
        if (!db.exec(change))
            return 1;
    }
    // The program's load of the store as it now stands, its first run in it:
    // the check at opening reads the ledger's pages too.
    timer.restart();
    if (OpenDatenbank(folder).status != store::OpenStatus::Ok)
        return 1;
    const double loadNow = millis(timer);
    store::repository().close();
    line("the program's load of the store with its run", loadNow);
    double laterMs = 0;
    payout::RunOutcome later;
    if (!timedRun(path, payout::RunKind::Book, day, &laterMs, &later))
        return 1;
    const double written = leanInsert(dir.filePath(QStringLiteral("lean2.mdb")), later.plan.posten);
    std::snprintf(beside, sizeof beside,
                  "  (%.2f x (that load + writing its %zu items), target 1 x)",
                  laterMs / (loadNow + written), later.plan.posten.size());
    line("run after 1 % changed", laterMs, beside);
    line("lean floor: its items inserted", written);
    timer.restart();
    payout::LedgerRead read;
    if (!payout::readFileLedger(path, read))
        return 1;
    const double readMs = millis(timer);
    timer.restart();
    const QString statements = payout::allStatementsText(read.ledger, read.vorgaben, 1);
    std::snprintf(beside, sizeof beside, "  (%.1f MB of text)",
                  double(statements.size()) * 2 / 1024 / 1024);
    line("all statements of the first run", millis(timer), beside);
    line("reading the whole ledger for them", readMs);
    std::printf("  %-44s %9.1f MB\n", "peak memory (VmHWM)",
                double(benchsupport::peakKiB()) / 1024.0);
    return 0;
}
