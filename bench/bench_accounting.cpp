// Figures of the refund computation, the accounting window and the report
// command. Prints them; asserts nothing.
//
//   bench_accounting [path of ravelon-db]
//
// "Übersicht" in the window is measured in a child process of its own per
// size (this program started again with --preview and the count).

#include "benchsupport_gui.h"

#include "core/accounting/overview.h"
#include "core/accounting/recruitindex.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/output/Form_Drucken.h"
#include "gui/output/printlayout.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"
#include "testkit/fullpass.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

const accounting::Rates Rates{{7.0, 4.0, 3.0, 2.0}};

using benchsupport::millis;
using benchsupport::residentKiB;
using benchsupport::writeGeneratedStore;

// The recruiters of count customers in random recruiting trees at most
// maxDepth lines deep (a recruiter of id 0 starts a tree), asked for in
// ascending ID.
std::function<qint32(qint32)> trees(int count, int maxDepth)
{
    return [random = std::mt19937(815), von = std::vector<int>(size_t(count) + 1, 0),
            depth = std::vector<int>(size_t(count) + 1, 1), maxDepth](qint32 id) mutable {
        if (id > 1 && random() % 3 != 0) {
            int j = int(random() % unsigned(id - 1)) + 1;
            while (depth[size_t(j)] >= maxDepth)
                j = von[size_t(j)];
            von[size_t(id)] = j;
            depth[size_t(id)] = depth[size_t(j)] + 1;
        }
        return von[size_t(id)];
    };
}

// Writes Daten.mdb into a new folder of the run and opens it as the store;
// false when either fails.
bool openNewStore(const benchsupport::RunFolder& dir, const char* name, int count,
                  const std::function<qint32(qint32)>& recruiterOf)
{
    const QString folder = dir.filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    return writeGeneratedStore(folder + "/Daten.mdb", count, recruiterOf) &&
           OpenDatenbank(folder).status == store::OpenStatus::Ok;
}

Form_Abrechnung* openAccounting(MDIForm_Main& main)
{
    main.findChild<QAction*>("menu_abrecnung")->trigger();
    QApplication::processEvents();
    return Windows::instance().loaded<Form_Abrechnung>();
}

// Opening the window until painted: the first time after the file was
// opened (the recruit index built on the way), then the median of three more
// with the window closed in between.
void openingAt(const benchsupport::RunFolder& dir, int count)
{
    const QString name = QStringLiteral("open-%1").arg(count);
    if (!openNewStore(dir, qPrintable(name), count, {}))
        return;
    MDIForm_Main main;
    main.show();
    QApplication::processEvents();
    std::vector<double> opens;
    for (int i = 0; i < 4; ++i) {
        if (Form_Abrechnung* open = Windows::instance().loaded<Form_Abrechnung>()) {
            open->close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QElapsedTimer t;
        t.start();
        main.menu_abrecnung_Click();
        QApplication::processEvents();
        opens.push_back(millis(t));
    }
    const double first = opens.front();
    opens.erase(opens.begin());
    std::sort(opens.begin(), opens.end());
    std::printf("Open \"Abrechnung\" with %d customers, until painted (limit 150 ms):\n"
                "  first time after opening the file %8.1f ms\n"
                "  again (median of 3)               %8.1f ms\n",
                count, first, opens[1]);
    Windows::instance().closeAll();
    store::repository().close();
}

void overviewOf100000(const benchsupport::RunFolder& dir)
{
    if (!openNewStore(dir, "overview", 100000, trees(100000, 8)))
        return;
    QElapsedTimer t;
    t.start();
    const accounting::RecruitIndex index(store::repository().records());
    const double indexMs = millis(t);
    t.restart();
    const accounting::Overview o =
        accounting::computeOverview(store::repository().records(), index, Rates);
    const double computeMs = millis(t);

    MDIForm_Main main;
    main.show();
    Form_Abrechnung* form = openAccounting(main);
    t.restart();
    form->findChild<QPushButton*>("Cmd_Ubersicht")->click();
    QApplication::processEvents();
    const double clickMs = millis(t);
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
    store::repository().close();
}

void structureOf100000Recruits(const benchsupport::RunFolder& dir)
{
    // Customer 2 recruited everybody after him.
    if (!openNewStore(dir, "wide", 100002, [](qint32 id) { return id > 2 ? 2 : 0; }))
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
                millis(t));
    Windows::instance().closeAll();
    store::repository().close();
}

void literalAgainstIndex(const benchsupport::RunFolder& dir)
{
    if (!openNewStore(dir, "literal", 5000, trees(5000, 8)))
        return;
    QElapsedTimer t;
    t.start();
    const accounting::Overview slow = testkit::fullpass::overview(Rates);
    const double slowMs = millis(t);
    t.restart();
    const accounting::RecruitIndex index(store::repository().records());
    const accounting::Overview fast =
        accounting::computeOverview(store::repository().records(), index, Rates);
    const double fastMs = millis(t);
    const bool same = accounting::overviewReport(store::repository().records(), slow) ==
                      accounting::overviewReport(store::repository().records(), fast);
    std::printf("Overview totals of 5,000 customers:\n"
                "  full passes over the table        %8.1f ms\n"
                "  recruit index (with its build)    %8.3f ms\n"
                "  speed-up                          %8.0f x  (same report: %s)\n",
                slowMs, fastMs, slowMs / fastMs, same ? "yes" : "NO");
    store::repository().close();
}

void toolOnAMillion(const benchsupport::RunFolder& dir, const QString& tool)
{
    const QString path = dir.filePath("million.mdb");
    QElapsedTimer t;
    t.start();
    if (!writeGeneratedStore(path, 1000000, trees(1000000, 8)))
        return;
    const double writeMs = millis(t);
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("tool-config"));
    p.setProcessEnvironment(env);
    t.restart();
    p.start(tool, {"overview", path});
    p.waitForFinished(-1);
    const double runMs = millis(t);
    // Its peak memory is not told here: the child is forked from this
    // process, whose memory it counts until it runs the tool.
    // bench_reports_cli spawns the tool afresh and measures it.
    std::printf("ravelon-db overview on 1,000,000 customers (store written in %.0f ms):\n"
                "  run                               %8.1f ms  (exit code %d)\n",
                writeMs, runMs, p.exitCode());
}

// Starts the process's peak memory over at what it holds now; false where
// the system cannot.
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Counts whether the watched widget has been painted.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Searches the window's list for the text, as the user does.
void searchIn(QWidget* form, const QString& text)
{
    form->findChild<QLineEdit*>("Text_Suche")->setText(text);
    form->findChild<QPushButton*>("Cmd_Suche")->click();
    QApplication::processEvents();
}

// The peak memory of an action in MB, from what the process holds before it;
// -1 where the peak cannot be started over.
template <class Action> double peakOf(Action&& action)
{
    const bool reset = resetPeakMemory();
    action();
    return reset ? double(benchsupport::peakKiB()) / 1024.0 : -1.0;
}

// "Übersicht" in the window, as the user sees it with both list windows open
// and searched: the click until the preview's first screen is painted, the
// longest the event loop is kept from answering while the rest of the text
// arrives, and the memory with the overview in the preview, at its peak and
// when the text is read, printed to a PDF file or made anew.
void overviewInThePreview(const benchsupport::RunFolder& dir, int count)
{
    const QString name = QStringLiteral("preview-%1").arg(count);
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    if (!writeGeneratedStore(folder + "/Daten.mdb", count, trees(count, 8)))
        return;
    const bool peakReset = resetPeakMemory();
    if (OpenDatenbank(folder).status != store::OpenStatus::Ok)
        return;
    MDIForm_Main main;
    main.show();
    QApplication::processEvents();
    const QString last = QStringLiteral("K-%1").arg(count);
    main.menu_kv_Click();
    QApplication::processEvents();
    searchIn(Windows::instance().loaded<Form_KV>(), last);
    Form_Abrechnung* form = openAccounting(main);
    searchIn(form, last);
    Form_Drucken* preview = Windows::instance().get<Form_Drucken>();
    QApplication::processEvents();
    // What of the click is the report's own: its figures and its text.
    QElapsedTimer t;
    t.start();
    const qsizetype reportSize =
        accounting::overviewReport(store::repository().records(),
                                   accounting::sharedRecruitIndex(store::repository()),
                                   accounting::currentRates())
            .size();
    const double reportMs = millis(t);
    const long before = residentKiB();
    const PaintWatch watch(preview->findChild<QPlainTextEdit*>("Text1")->viewport());

    t.restart();
    form->findChild<QPushButton*>("Cmd_Ubersicht")->click();
    while (!watch.painted && t.elapsed() < 60000)
        QApplication::processEvents();
    const double firstMs = millis(t);

    // The longest gap between two turns of the event loop until the text is
    // complete, seen by a timer that asks to run on every turn.
    double longestStall = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longestStall = qMax(longestStall, millis(gap));
        gap.restart();
    });
    turn.start();
    while (preview->isFilling())
        QApplication::processEvents();
    turn.stop();
    const double filledMs = millis(t);
    const long peak = benchsupport::peakKiB();
    const long filled = residentKiB();
    std::printf("\"Übersicht\" in the window at %s customers (%lld lines, %.1f MB),\n"
                "both lists open and searched:\n"
                "  click to the first screen painted %8.1f ms%s\n"
                "  of which the report by itself     %8.1f ms\n"
                "  click to the whole text in the box %7.1f ms\n"
                "  longest event-loop stall meanwhile %7.1f ms\n"
                "  memory before the click           %8.1f MB\n"
                "  memory with the overview shown    %8.1f MB\n"
                "  peak memory since the store opened %7.1f MB%s\n",
                qPrintable(QLocale(QLocale::English).toString(count)),
                qlonglong(preview->findChild<QPlainTextEdit*>("Text1")->document()->blockCount()),
                double(reportSize) * 2 / 1e6, firstMs, watch.painted ? "" : " (never painted!)",
                reportMs, filledMs, longestStall, double(before) / 1024.0, double(filled) / 1024.0,
                double(peak) / 1024.0, peakReset ? "" : " (whole run: no reset)");

    // What "Clipboard" reads, and what "Als PDF speichern" prints.
    const double copyPeak = peakOf([&] { (void)preview->text(); });
    t.restart();
    const double pdfPeak = peakOf([&] {
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.filePath(name + ".pdf"));
        printlayout::printText(pdf, preview->text(), preview->fontName());
    });
    const double pdfMs = millis(t);
    QFile::remove(dir.filePath(name + ".pdf"));
    const double againPeak = peakOf([&] {
        form->findChild<QPushButton*>("Cmd_Ubersicht")->click();
        while (preview->isFilling())
            QApplication::processEvents();
    });
    std::printf("  peak memory reading the whole text %7.1f MB\n"
                "  peak memory printing it to a PDF  %8.1f MB  (%.0f ms)\n"
                "  peak memory of \"Übersicht\" again %8.1f MB\n",
                copyPeak, pdfPeak, pdfMs, againPeak);
    Windows::instance().closeAll();
    store::repository().close();
}

// The argument that has this program measure overviewInThePreview only.
const QString PreviewChild = QStringLiteral("--preview");

// overviewInThePreview in a process of its own, as the user meets it after
// the start: its memory is not what the figures before left behind.
void overviewInAChild(int count)
{
    std::fflush(stdout);
    QProcess::execute(QCoreApplication::applicationFilePath(),
                      {PreviewChild, QString::number(count)});
}

} // namespace

int main(int argc, char* argv[])
{
    const benchsupport::GuiRun run(argc, argv);
    const benchsupport::RunFolder& dir = run.folder();
    for (int line = 1; line <= 4; ++line)
        appsettings::setRateText(line, accounting::defaultRateText(line));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == PreviewChild) {
        overviewInThePreview(dir, args[2].toInt());
        return 0;
    }
    QString tool = QCoreApplication::applicationDirPath() + "/../bin/ravelon-db";
    if (args.size() > 1)
        tool = args[1];

    openingAt(dir, 100000);
    openingAt(dir, 1000000);
    overviewOf100000(dir);
    structureOf100000Recruits(dir);
    literalAgainstIndex(dir);
    // Before the children of the preview, whose peak would count as the tool's.
    if (QFileInfo(tool).isExecutable())
        toolOnAMillion(dir, tool);
    else
        std::printf("ravelon-db not found at %s\n", qPrintable(tool));
    overviewInAChild(100000);
    overviewInAChild(1000000);
    std::printf("Peak memory of this run               %8.1f MB\n",
                double(benchsupport::peakKiB()) / 1024.0);
    return 0;
}
