// Both bulk operations of the maintenance window on 1,000,000 customers,
// each through its button with the refill of the customer and accounting
// lists, as the user runs them.
#include "benchsupport_gui.h"
#include "core/messages/messages.h"
#include "core/store/database.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr int Customers = 1000000;

// Answers every question with Yes and counts the confirmations.
class YesToAll : public messages::Service
{
public:
    messages::Answer show(const messages::Message& message) override
    {
        if (message.text == QStringLiteral("Alle Eintäge gelöscht..."))
            ++confirmations;
        else if (message.buttons != messages::Buttons::YesNo)
            std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
        return message.buttons == messages::Buttons::YesNo ? messages::Answer::Yes
                                                           : messages::Answer::Ok;
    }
    int confirmations = 0;
};

// Clicks the button and prints how long the click took.
bool timedClick(Form_Spezial* form, const char* button, const char* what, YesToAll& answers)
{
    auto* b = form->findChild<QPushButton*>(QString::fromLatin1(button));
    const int before = answers.confirmations;
    QElapsedTimer clock;
    clock.start();
    b->click();
    const qint64 ms = clock.elapsed();
    const bool confirmed = answers.confirmations == before + 1;
    std::printf("%-32s %6lld ms (operation and both refills)%s\n", what, static_cast<long long>(ms),
                confirmed ? "" : "  NOT CONFIRMED");
    return confirmed;
}

} // namespace

int main(int argc, char* argv[])
{
    YesToAll answers;
    const benchsupport::GuiRun run(argc, argv, &answers);
    const benchsupport::RunFolder& dir = run.folder();
    QElapsedTimer clock;
    clock.start();
    if (!benchsupport::writeGeneratedStore(dir.filePath(QStringLiteral("Daten.mdb")), Customers))
        return 1;
    std::printf("%-32s %6lld ms\n", "store of 1,000,000 customers",
                static_cast<long long>(clock.restart()));
    if (OpenDatenbank(dir.path()).status != store::OpenStatus::Ok)
        return 1;
    std::printf("%-32s %6lld ms\n", "OpenDatenbank", static_cast<long long>(clock.restart()));

    int failures = 0;
    {
        MDIForm_Main main;
        main.show();
        Windows& windows = Windows::instance();
        // The lists are open, as when the user works in them.
        windows.show(windows.get<Form_KV>(), false);
        windows.show(windows.get<Form_Abrechnung>(), false);
        Form_Spezial* form = windows.get<Form_Spezial>();
        windows.show(form, true);
        std::printf("%-32s %6lld ms\n", "windows opened", static_cast<long long>(clock.restart()));

        if (!timedClick(form, "Cmd_Kvl", "Kundenverknüpfungen löschen", answers))
            ++failures;
        if (!timedClick(form, "Cmd_Kill", "Datenbank löschen", answers))
            ++failures;
        if (store::repository().count() != 0)
            ++failures;
    }
    std::printf("%-32s %6ld KiB\n", "peak memory (VmHWM)", benchsupport::peakKiB());
    store::repository().close();
    return failures == 0 ? 0 : 1;
}
