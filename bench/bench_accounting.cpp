// Figures of the refund computation, the accounting window and the report
// command. Prints them; asserts nothing.
//
//   bench_accounting [path of ravelon-db]

#include "app/windowregistry.h"
#include "benchsupport.h"

#include "app/guiinit.h"
#include "core/accounting/overview.h"
#include "core/accounting/recruitindex.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "core/store/database.h"
#include "core/store/recordset.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/output/Form_Drucken.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"
#include "testkit/fullpass.h"
#include "testkit/generatedstore.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QPushButton>

#include <cstdio>
#include <functional>
#include <random>
#include <sys/resource.h>

namespace {

const accounting::Rates Rates{{7.0, 4.0, 3.0, 2.0}};

// Writes a store of customers in random recruiting trees at most maxDepth
// lines deep (a recruiter of id 0 starts a tree), or with recruiterOf giving
// each customer's recruiter.
bool writeStore(const QString& path, int count, const std::function<int(int)>& recruiterOf)
{
    QString error;
    if (!testkit::createGeneratedStore(path, count, &error, recruiterOf)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

bool writeTrees(const QString& path, int count, int maxDepth)
{
    std::mt19937 random(815);
    std::vector<int> von(size_t(count) + 1, 0), depth(size_t(count) + 1, 1);
    return writeStore(path, count, [&](int id) {
        if (id > 1 && random() % 3 != 0) {
            int j = int(random() % unsigned(id - 1)) + 1;
            while (depth[size_t(j)] >= maxDepth)
                j = von[size_t(j)];
            von[size_t(id)] = j;
            depth[size_t(id)] = depth[size_t(j)] + 1;
        }
        return von[size_t(id)];
    });
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

Form_Abrechnung* openAccounting(MDIForm_Main& main)
{
    main.findChild<QAction*>("menu_abrecnung")->trigger();
    QApplication::processEvents();
    return Windows::instance().loaded<Form_Abrechnung>();
}

void overviewOf100000(const benchsupport::RunFolder& dir)
{
    const QString folder = dir.filePath("overview");
    QDir().mkpath(folder);
    if (!writeTrees(folder + "/Daten.mdb", 100000, 8) ||
        OpenDatenbank(folder).status != store::OpenStatus::Ok)
        return;
    QElapsedTimer t;
    t.start();
    const accounting::RecruitIndex index(store::rs().records());
    const double indexMs = ms(t);
    t.restart();
    const accounting::Overview o = accounting::computeOverview(store::rs().records(), index, Rates);
    const double computeMs = ms(t);

    MDIForm_Main main;
    main.show();
    Form_Abrechnung* form = openAccounting(main);
    t.restart();
    form->findChild<QPushButton*>("Cmd_Ubersicht")->click();
    QApplication::processEvents();
    const double clickMs = ms(t);
    const bool shown = Windows::instance().loaded<Form_Drucken>()->isVisible();
    std::printf("Overview of 100,000 customers (trees up to 8 lines, %lld entries):\n"
                "  click to preview shown            %8.1f ms%s\n"
                "  of which the refund computation   %8.1f ms\n"
                "  recruit index, built once a change %7.1f ms\n"
                "  report text                       %8.1f MB\n",
                qlonglong(o.entries.size()), clickMs, shown ? "" : " (preview not shown!)",
                computeMs, indexMs,
                double(Windows::instance().loaded<Form_Drucken>()->text().toUtf8().size()) / 1e6);
    Windows::instance().closeAll();
    store::rs().close();
}

void structureOf100000Recruits(const benchsupport::RunFolder& dir)
{
    const QString folder = dir.filePath("wide");
    QDir().mkpath(folder);
    // Customer 2 recruited everybody after him.
    if (!writeStore(folder + "/Daten.mdb", 100002, [](int id) { return id > 2 ? 2 : 0; }) ||
        OpenDatenbank(folder).status != store::OpenStatus::Ok)
        return;
    MDIForm_Main main;
    main.show();
    Form_Abrechnung* form = openAccounting(main);
    auto* list = form->findChild<QListView*>("List1");
    QElapsedTimer t;
    t.start();
    list->selectionModel()->setCurrentIndex(list->model()->index(1, 0),
                                            QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    std::printf("Structure of a customer with 100,000 direct recruits:\n"
                "  drawn and painted                 %8.1f ms\n",
                ms(t));
    Windows::instance().closeAll();
    store::rs().close();
}

void literalAgainstIndex(const benchsupport::RunFolder& dir)
{
    const QString folder = dir.filePath("literal");
    QDir().mkpath(folder);
    if (!writeTrees(folder + "/Daten.mdb", 5000, 8) ||
        OpenDatenbank(folder).status != store::OpenStatus::Ok)
        return;
    QElapsedTimer t;
    t.start();
    const accounting::Overview slow = testkit::fullpass::overview(Rates);
    const double slowMs = ms(t);
    t.restart();
    const accounting::RecruitIndex index(store::rs().records());
    const accounting::Overview fast =
        accounting::computeOverview(store::rs().records(), index, Rates);
    const double fastMs = ms(t);
    const bool same = accounting::overviewReport(store::rs().records(), slow) ==
                      accounting::overviewReport(store::rs().records(), fast);
    std::printf("Overview totals of 5,000 customers:\n"
                "  full passes over the table        %8.1f ms\n"
                "  recruit index (with its build)    %8.3f ms\n"
                "  speed-up                          %8.0f x  (same report: %s)\n",
                slowMs, fastMs, slowMs / fastMs, same ? "yes" : "NO");
    store::rs().close();
}

void toolOnAMillion(const benchsupport::RunFolder& dir, const QString& tool)
{
    const QString path = dir.filePath("million.mdb");
    QElapsedTimer t;
    t.start();
    if (!writeTrees(path, 1000000, 8))
        return;
    const double writeMs = ms(t);
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("tool-config"));
    p.setProcessEnvironment(env);
    t.restart();
    p.start(tool, {"overview", path});
    p.waitForFinished(-1);
    const double runMs = ms(t);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("ravelon-db overview on 1,000,000 customers (store written in %.0f ms):\n"
                "  run                               %8.1f ms  (exit code %d)\n"
                "  peak memory                       %8.1f MB\n",
                writeMs, runMs, p.exitCode(), double(usage.ru_maxrss) / 1024.0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowRegistry registry;
    guiinit::initialise(app);
    benchsupport::RunFolder dir;
    for (int line = 1; line <= 4; ++line)
        appsettings::setRateText(line, accounting::defaultRateText(line));

    QString tool = QCoreApplication::applicationDirPath() + "/../bin/ravelon-db";
    if (argc > 1)
        tool = QString::fromLocal8Bit(argv[1]);

    overviewOf100000(dir);
    structureOf100000Recruits(dir);
    literalAgainstIndex(dir);
    if (QFileInfo(tool).isExecutable())
        toolOnAMillion(dir, tool);
    else
        std::printf("ravelon-db not found at %s\n", qPrintable(tool));
    std::printf("Peak memory of this run               %8.1f MB\n",
                double(benchsupport::peakKiB()) / 1024.0);
    return 0;
}
