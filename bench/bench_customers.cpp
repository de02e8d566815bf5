// The customer window, the accounting list and the picker on large files,
// each action clicked and waited for until painted: opening, the search
// (the first, again, and the first after every save, create and delete),
// selection with the recruiter's name, save, create and delete with both
// refills, and the memory that both open and searched lists take. Prints the
// figures for 100,000 and 1,000,000 customers, or for the counts given as
// arguments.

#include "benchsupport_gui.h"
#include "core/messages/messages.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using benchsupport::millis;
using benchsupport::residentKiB;

// Confirms every question and acknowledges every message.
class Confirm : public messages::Service
{
public:
    messages::Answer show(const messages::Message& m) override
    {
        ++count;
        last = m.text;
        return m.buttons == messages::Buttons::YesNo ? messages::Answer::Yes : messages::Answer::Ok;
    }
    int count = 0;
    QString last;
};

template <class W> W* child(QWidget* form, const char* name)
{
    return form->findChild<W*>(QString::fromLatin1(name));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char* what, double ms, double limit)
{
    std::printf("  %-56s %9.2f ms  (limit %g ms)\n", what, ms, limit);
}

// The time from the call until the window has painted what it changed.
template <class F> double painted(F&& action)
{
    QElapsedTimer t;
    t.start();
    action();
    QApplication::processEvents();
    return millis(t);
}

void closeAndForget(QWidget* form)
{
    form->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void selectRow(QListView* list, int row)
{
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
}

bool runAt(const benchsupport::RunFolder& dir, int count, Confirm& confirm)
{
    const QString folder = dir.filePath(QStringLiteral("kv-%1").arg(count));
    QDir().mkpath(folder);
    QElapsedTimer t;
    t.start();
    if (!benchsupport::writeGeneratedStore(folder + QStringLiteral("/Daten.mdb"), count))
        return false;
    std::printf("%d customers (store written in %.0f ms)\n", count, millis(t));
    if (OpenDatenbank(folder).status != store::OpenStatus::Ok)
        return false;
    const long storeKiB = residentKiB();

    Windows& windows = Windows::instance();
    MDIForm_Main main;
    main.show();
    QApplication::processEvents();

    // Opening, three times with the window closed in between.
    std::vector<double> opens;
    for (int i = 0; i < 3; ++i) {
        if (Form_KV* open = windows.loaded<Form_KV>())
            closeAndForget(open);
        opens.push_back(painted([&] { main.menu_kv_Click(); }));
    }
    report("open \"Kundenverwaltung\" until painted (median of 3)", median(opens), 100);
    Form_KV* kv = windows.loaded<Form_KV>();
    QListView* list = child<QListView>(kv, "List1");

    auto* suche = child<QLineEdit>(kv, "Text_Suche");
    auto* cmdSuche = child<QPushButton>(kv, "Cmd_Suche");
    const QString last = QStringLiteral("K-%1").arg(count);
    suche->setText(last);
    // The customer K-<count> is the last row, until one is added after him.
    const auto search = [&] {
        const double ms = painted([&] { cmdSuche->click(); });
        if (list->selectionModel()->currentIndex().row() != count - 1)
            std::printf("  the search did not find K-%d!\n", count);
        return ms;
    };
    report("first search, finding the last row", search(), 100);
    report("the same search again", search(), 100);

    // Selections spread over the list, each displayed with its recruiter.
    double worst = 0;
    double total = 0;
    const int selections = 200;
    int withRecruiter = 0;
    for (int i = 0; i < selections; ++i) {
        const int row = int((qint64(count - 1) * (i * 7919 % selections)) / selections);
        t.restart();
        selectRow(list, row);
        const double took = millis(t);
        worst = std::max(worst, took);
        total += took;
        withRecruiter += !kv->text1(9)->text().isEmpty();
    }
    report("select and display a row (mean)", total / selections, 20);
    report("select and display a row (worst)", worst, 20);
    std::printf("  %d of %d displayed rows showed a recruiter\n", withRecruiter, selections);

    // The accounting window, searched too: both lists as the user has them.
    const double abrechnung = painted([&] { main.menu_abrecnung_Click(); });
    report("open \"Abrechnung\" (first time)", abrechnung, 150);
    Form_Abrechnung* ab = windows.loaded<Form_Abrechnung>();
    child<QLineEdit>(ab, "Text_Suche")->setText(last);
    report("first search in \"Abrechnung\", finding the last row",
           painted([&] { child<QPushButton>(ab, "Cmd_Suche")->click(); }), 100);
    const long listsKiB = residentKiB();
    std::printf("  %-56s %9.1f MB  (%.0f B per customer; store alone %.1f MB)\n",
                "memory: both list windows open and searched", double(listsKiB) / 1024.0,
                double(listsKiB - storeKiB) * 1024.0 / count, double(storeKiB) / 1024.0);
    windows.show(kv, true);
    QApplication::processEvents();

    // Saves, each followed by the first search after it.
    std::vector<double> saves;
    std::vector<double> searchesAfterSave;
    for (int i = 0; i < 3; ++i) {
        selectRow(list, count / 2 + i);
        kv->text1(7)->setText(QStringLiteral("geändert %1").arg(i));
        saves.push_back(painted([&] { child<QPushButton>(kv, "Cmd_Andern")->click(); }));
        searchesAfterSave.push_back(search());
    }
    report("\"Änderungen speichen\" (write + both refills, median)", median(saves), 150);
    report("first search after a save (median)", median(searchesAfterSave), 100);

    child<QPushButton>(kv, "Cmd_Neu")->click();
    kv->text1(3)->setText(QStringLiteral("Neu"));
    kv->text1(4)->setText(QStringLiteral("Kunde"));
    report("\"Kunde neu anlegen\" (write + both refills)",
           painted([&] { child<QPushButton>(kv, "Cmd_Add")->click(); }), 150);
    report("first search after a create", search(), 100);

    selectRow(list, count);
    report("\"Kunde löschen\" (write + both refills)",
           painted([&] { child<QPushButton>(kv, "Cmd_Loschen")->click(); }), 150);
    if (store::repository().count() != count)
        std::printf("  the delete did not take place!\n");
    report("first search after a delete", search(), 100);

    child<QPushButton>(kv, "Cmd_Neu")->click();
    report("open the picker (list filled)",
           painted([&] { child<QPushButton>(kv, "cmd_GeworbenVon")->click(); }), 300);
    Form_KundeAuswahl* picker = windows.loaded<Form_KundeAuswahl>();
    child<QLineEdit>(picker, "Text_Suche")->setText(QStringLiteral("K-%1").arg(count - 1));
    report("picker search finding a row near the end",
           painted([&] { child<QPushButton>(picker, "Cmd_Suche")->click(); }), 100);
    report("picker OK and hand-over",
           painted([&] { child<QPushButton>(picker, "Cmd_Ok")->click(); }), 20);

    std::printf("  %d messages answered, the last: %s\n", confirm.count, qPrintable(confirm.last));
    windows.closeAll();
    store::repository().close();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    Confirm confirm;
    const benchsupport::GuiRun run(argc, argv, &confirm);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(2, atoi(argv[i])));
    if (counts.empty())
        counts = {100000, 1000000};
    for (int count : counts) {
        if (!runAt(run.folder(), count, confirm))
            return 1;
    }
    std::printf("peak memory (VmHWM): %ld kB\n", benchsupport::peakKiB());
    messages::install(nullptr);
    return 0;
}
