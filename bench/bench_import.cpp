// Times the import of 100,000 customers (mapping, check report and writing the
// new store, on rows given in memory as the Jet reader yields them) and the
// CSV export of 1,000,000 customers.
#include "benchsupport.h"
#include "core/exchange/transfer.h"
#include "core/import/customerimport.h"
#include "core/store/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>

namespace {

jet::Table generatedTable(int count)
{
    static const char* const names[] = {"Anna",  "Jürgen", "Sabine", "Maximilian", "Özlem",
                                        "Björn", "Käthe",  "Lukas",  "Marie",      "Felix"};
    jet::Table t;
    t.name = QStringLiteral("Kunden");
    for (int c = 0; c < kunden::FieldCount; ++c)
        t.columns.append(jet::Column{kunden::columnName(c), jet::ColumnType::Text, 50});
    std::mt19937 random(4711);
    t.rows.reserve(count);
    // In descending ID, so that the mapping has to sort.
    for (int id = count; id >= 1; --id) {
        const qint64 von = id % 3 == 1 ? 0 : qint64(random() % unsigned(id));
        t.rows.append(
            {jet::Value(qint64(id)), jet::Value(id % 17 != 0), jet::Value(QStringLiteral("Herr")),
             jet::Value(QString::fromUtf8(names[random() % 10])),
             jet::Value(QString::fromUtf8(names[random() % 10]) + QString::number(id % 1000)),
             jet::Value(QStringLiteral("K-%1").arg(id)),
             jet::Value(jet::Currency{qint64(random() % 50000) * 100}),
             id % 5 == 0 ? jet::Value(QStringLiteral("Bemerkung %1").arg(id))
                         : jet::Value(std::monostate()),
             jet::Value(QDateTime(QDate(2020, 1, 1).addDays(id % 2000), QTime(), Qt::UTC)),
             jet::Value(von)});
    }
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    benchsupport::RunFolder dir;

    const int importCount = 100000;
    const jet::Table table = generatedTable(importCount);
    QElapsedTimer timer;
    timer.start();
    const import::Mapped mapped = import::mapKunden(table);
    const qint64 mapMs = timer.elapsed();
    const QString report = import::reportText(mapped.customers, import::check(mapped.customers),
                                              mapped.ignoredColumns);
    const qint64 checkMs = timer.elapsed() - mapMs;
    store::Result made;
    if (!mapped.problems.isEmpty() ||
        !(made = store::createStoreFile(dir.filePath(QStringLiteral("import.mdb")),
                                        mapped.customers))) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(made.error.description));
        return 1;
    }
    const qint64 importMs = timer.elapsed();
    std::printf("import of %d customers: %lld ms (mapping %lld ms, check report %lld ms, "
                "writing %lld ms; report %lld lines)\n",
                importCount, importMs, mapMs, checkMs, importMs - mapMs - checkMs,
                qint64(report.count(QLatin1Char('\n'))));

    const int exportCount = 1000000;
    const QString store = dir.filePath(QStringLiteral("export.mdb"));
    if (!benchsupport::writeGeneratedStore(store, exportCount))
        return 1;
    QFile sink(QStringLiteral("/dev/null"));
    sink.open(QIODevice::WriteOnly);
    timer.restart();
    if (const store::Result r = transfer::exportCsv(store, sink); !r) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(r.error.description));
        return 1;
    }
    std::printf("export of %d customers: %lld ms\n", exportCount, timer.elapsed());

    timer.restart();
    if (const store::Result r =
            transfer::backupStore(store, dir.filePath(QStringLiteral("kopie.mdb")));
        !r) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(r.error.description));
        return 1;
    }
    std::printf("backup of %d customers: %lld ms\n", exportCount, timer.elapsed());
    std::printf("peak memory: %ld kB\n", benchsupport::peakKiB());
    return 0;
}
