#include "app/startup.h"

#include "core/backup/autobackup.h"
#include "core/messages/messages.h"
#include "core/rates/rates.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/recordset.h"
#include "gui/conversion/jetstart.h"

namespace startup {
namespace {

// This program's mark of its use of the store, held for the whole run; the
// end of the process removes it.
store::UseMark& useMark()
{
    static store::UseMark mark;
    return mark;
}

} // namespace

bool start(const QString& folder)
{
    useMark().release();
    store::OpenResult result = OpenDatenbank(folder);
    if (result.status == store::OpenStatus::JetFormat)
        result = offerJetConversion(result, folder);
    if (result.status != store::OpenStatus::Ok) {
        messages::show(openFailureText(result), messages::Icon::Critical);
        return false;
    }
    // Other programs on the same file are named; this one works on, each
    // save checked against what the file holds.
    useMark().take(result.path);
    if (const std::optional<QString> holders = store::inUseBy(result.path, &useMark()))
        messages::show(store::inUseNotice(result.path, *holders), messages::Icon::Information);
    if (const QString misfits = store::misfitReport(result.path, store::rs().misfits());
        !misfits.isEmpty())
        messages::show(misfits, messages::Icon::Warning);
    // A failed daily backup is tried again at the next start.
    if (QString error; !autobackup::makeDailyIfDue(result.path, &error))
        messages::show(QStringLiteral("Die tägliche Sicherungskopie konnte nicht angelegt werden; "
                                      "beim nächsten Start wird es erneut versucht.\n\n%1")
                           .arg(error),
                       messages::Icon::Warning);
    LoadSettings();
    return true;
}

void finish()
{
    useMark().release();
}

QString useMarkPath()
{
    return useMark().path();
}

} // namespace startup
