#include "app/startup.h"

#include "core/messages/messages.h"
#include "core/rates/rates.h"
#include "core/store/database.h"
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
    LoadSettings();
    return true;
}

} // namespace startup
