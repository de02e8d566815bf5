#include "gui/maintenance/Form_Spezial.h"

#include "core/backup/autobackup.h"
#include "core/messages/messages.h"
#include "core/payout/ledgerstore.h"
#include "core/store/fieldaccess.h"
#include "core/store/repository.h"
#include "gui/maintenance/maintenanceicons.h"
#include "gui/widgets/storemessage.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QPushButton>

namespace {

store::Result deleteAllCustomers()
{
    return store::repository().deleteAll();
}

store::Result clearAllLinks()
{
    return store::repository().clearAllLinks();
}

// The copy of what is there before a bulk operation: the file's online
// backup beside it, or a store file of the server's customers, read afresh,
// in the user's data folder.
bool backUp(autobackup::Occasion occasion, QString* error)
{
    const auto made = [error](const store::Result& r) {
        if (!r)
            *error = r.error.description;
        return r.ok();
    };
    store::CustomerRepository& repository = store::repository();
    if (!repository.isServer())
        return made(autobackup::make(repository.fileName(), occasion));
    QVector<Kundensatz> customers;
    if (const store::Result read = repository.readStored(customers); !read) {
        *error = QStringLiteral("Die Kunden auf dem Server %1 können nicht gelesen werden: %2")
                     .arg(repository.fileName(), read.error.description);
        return false;
    }
    // The payout ledger goes into the copy with the customers it pays for.
    payout::LedgerRead ledger;
    if (const store::Result read = payout::ledgerOf(repository)->read(ledger); !read) {
        *error = QStringLiteral("Das Auszahlungsbuch auf dem Server %1 kann nicht gelesen "
                                "werden: %2")
                     .arg(repository.fileName(), read.error.description);
        return false;
    }
    const auto withLedger = [&ledger](const QString& temporary) {
        int carried = 0;
        const store::Result r = payout::fileLedger(temporary)->carry(ledger, &carried);
        return r ? QString() : r.error.description;
    };
    return made(autobackup::makeOfServer(customers, occasion, nullptr, withLedger));
}

} // namespace

Form_Spezial::Form_Spezial() : ChildForm(QStringLiteral("Spezial"), 11625, 7650)
{
    setObjectName(QStringLiteral("Form_Spezial"));
    setWindowIcon(maintenanceicons::spezial());

    Cmd_Kill = twips::button(client(), "Cmd_Kill", "Datenbank löschen", {720, 480, 2655, 495});
    Cmd_Kvl =
        twips::button(client(), "Cmd_Kvl", "Kundenverknüpfungen löschen", {720, 1320, 2655, 495});
    // Opening it, the focus goes to the first button.
    client()->setFocusProxy(Cmd_Kill);
    connect(Cmd_Kill, &QPushButton::clicked, this, &Form_Spezial::Cmd_Kill_Click);
    connect(Cmd_Kvl, &QPushButton::clicked, this, &Form_Spezial::Cmd_Kvl_Click);
}

void Form_Spezial::Cmd_Kill_Click()
{
    runBulk(QStringLiteral("Wollen sie wirklich die Datenbank löschen ?"),
            autobackup::Occasion::DeleteAll, &deleteAllCustomers);
}

void Form_Spezial::Cmd_Kvl_Click()
{
    runBulk(QStringLiteral("Wollen sie wirklich die Verknüpfungen löschen ?"),
            autobackup::Occasion::ClearLinks, &clearAllLinks);
}

void Form_Spezial::runBulk(const QString& question, autobackup::Occasion occasion,
                           store::Result (*operation)())
{
    if (messages::show(question, messages::Icon::Question, messages::Buttons::YesNo) !=
        messages::Answer::Yes)
        return;
    if (GetAnzahl(store::repository()) == 0)
        return;
    // Nothing is changed without a copy of what was there before.
    if (QString error; !backUp(occasion, &error)) {
        messages::show(QStringLiteral("Vor dieser Änderung konnte keine Sicherungskopie angelegt "
                                      "werden. Es wurde nichts geändert.\n\n%1")
                           .arg(error),
                       messages::Icon::Warning);
        return;
    }
    // One transaction: a refusal has shown the write-error message and left
    // file and copy unchanged; the lists then show the unchanged data.
    const bool done = storemessage::tell(operation());
    Windows::instance().refreshCustomerLists();
    if (done)
        messages::show(QStringLiteral("Alle Eintäge gelöscht..."), messages::Icon::Information);
}
