#include "app/startup.h"

#include "core/backup/autobackup.h"
#include "core/messages/messages.h"
#include "core/rates/rates.h"
#include "core/store/database.h"
#include "core/store/recordset.h"
#include "gui/conversion/jetstart.h"

namespace startup {

bool start(const QString& folder)
{
    store::OpenResult result = OpenDatenbank(folder);
    if (result.status == store::OpenStatus::JetFormat)
        result = offerJetConversion(result, folder);
    if (result.status != store::OpenStatus::Ok) {
        messages::show(openFailureText(result), messages::Icon::Critical);
        return false;
    }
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

} // namespace startup
