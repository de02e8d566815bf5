// The customer window and the picker on a large file: opening, search,
// selection with the recruiter's name, save, create and delete with both
// refills. Prints the figures; an optional argument sets the customer count.

#include "benchsupport_gui.h"
#include "core/messages/messages.h"
#include "core/store/database.h"
#include "core/store/recordset.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/customerlistmodel.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace {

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

void report(const char* what, double millis, double limit)
{
    std::printf("%-52s %9.2f ms  (limit %g ms)\n", what, millis, limit);
}

} // namespace

int main(int argc, char* argv[])
{
    Confirm confirm;
    const benchsupport::GuiRun run(argc, argv, &confirm);
    const benchsupport::RunFolder& dir = run.folder();

    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 100000;
    QElapsedTimer t;
    t.start();
    if (!benchsupport::writeGeneratedStore(dir.filePath(QStringLiteral("Daten.mdb")), count))
        return 1;
    std::printf("%d customers generated in %.0f ms\n", count, benchsupport::millis(t));
    if (OpenDatenbank(dir.path()).status != store::OpenStatus::Ok)
        return 1;

    MDIForm_Main main;
    main.show();
    QApplication::processEvents();

    t.restart();
    main.menu_kv_Click();
    const double opened = benchsupport::millis(t);
    QApplication::processEvents(); // layout and first paint
    const double painted = benchsupport::millis(t);
    Form_KV* kv = Windows::instance().loaded<Form_KV>();
    QListView* list = child<QListView>(kv, "List1");
    report("open the window (list filled, first customer shown)", opened, 300);
    report("  ... and its first paint", painted, 300);

    auto* suche = child<QLineEdit>(kv, "Text_Suche");
    auto* cmdSuche = child<QPushButton>(kv, "Cmd_Suche");
    suche->setText(QStringLiteral("K-%1").arg(count));
    t.restart();
    cmdSuche->click();
    const double firstSearch = benchsupport::millis(t);
    t.restart();
    cmdSuche->click();
    const double secondSearch = benchsupport::millis(t);
    const bool foundLast = list->selectionModel()->currentIndex().row() == count - 1;
    report("search finding the last row (first search)", firstSearch, 100);
    report("search finding the last row (again)", secondSearch, 100);
    if (!foundLast)
        std::printf("  the search did not find the last row!\n");

    // Selections spread over the list, each displayed with its recruiter.
    double worst = 0;
    double total = 0;
    const int selections = 200;
    int withRecruiter = 0;
    for (int i = 0; i < selections; ++i) {
        const int row = int((qint64(count - 1) * (i * 7919 % selections)) / selections);
        t.restart();
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect);
        const double took = benchsupport::millis(t);
        worst = std::max(worst, took);
        total += took;
        withRecruiter += !kv->text1(9)->text().isEmpty();
    }
    report("select and display a row (mean)", total / selections, 20);
    report("select and display a row (worst)", worst, 20);
    std::printf("  %d of %d displayed rows showed a recruiter\n", withRecruiter, selections);

    list->selectionModel()->setCurrentIndex(list->model()->index(count / 2, 0),
                                            QItemSelectionModel::ClearAndSelect);
    kv->text1(7)->setText(QStringLiteral("geändert"));
    t.restart();
    child<QPushButton>(kv, "Cmd_Andern")->click();
    report("save a change with both refills", benchsupport::millis(t), 500);

    child<QPushButton>(kv, "Cmd_Neu")->click();
    kv->text1(3)->setText(QStringLiteral("Neu"));
    kv->text1(4)->setText(QStringLiteral("Kunde"));
    t.restart();
    child<QPushButton>(kv, "Cmd_Add")->click();
    report("create a customer with both refills", benchsupport::millis(t), 500);

    list->selectionModel()->setCurrentIndex(list->model()->index(count, 0),
                                            QItemSelectionModel::ClearAndSelect);
    t.restart();
    child<QPushButton>(kv, "Cmd_Loschen")->click();
    report("delete a customer with both refills", benchsupport::millis(t), 500);
    if (store::rs().RecordCount() != count)
        std::printf("  the delete did not take place!\n");

    child<QPushButton>(kv, "Cmd_Neu")->click();
    t.restart();
    child<QPushButton>(kv, "cmd_GeworbenVon")->click();
    report("open the picker (list filled)", benchsupport::millis(t), 300);
    Form_KundeAuswahl* picker = Windows::instance().loaded<Form_KundeAuswahl>();
    child<QLineEdit>(picker, "Text_Suche")->setText(QStringLiteral("K-%1").arg(count - 1));
    t.restart();
    child<QPushButton>(picker, "Cmd_Suche")->click();
    report("picker search finding a row near the end", benchsupport::millis(t), 100);
    t.restart();
    child<QPushButton>(picker, "Cmd_Ok")->click();
    report("picker OK and hand-over", benchsupport::millis(t), 20);

    std::printf("%d messages answered, the last: %s\n", confirm.count, qPrintable(confirm.last));
    std::printf("peak memory (VmHWM): %s\n",
                qPrintable(QStringLiteral("%1 kB").arg(benchsupport::peakKiB())));
    messages::install(nullptr);
    return 0;
}
