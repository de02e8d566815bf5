#include "app/startup.h"

#include "accounting/rates.h"
#include "app/jetstart.h"
#include "common/messages.h"
#include "store/database.h"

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
    LoadSettings();
    return true;
}

} // namespace startup
