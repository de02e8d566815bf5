#include "gui/accounting/ratesload.h"

#include "core/messages/messages.h"
#include "core/rates/rates.h"
#include "core/settings/appsettings.h"

namespace settingsview {

void showNotice()
{
    if (const std::optional<QString> notice = appsettings::takeNotice())
        messages::show(*notice, messages::Icon::Warning);
}

bool stored(const appsettings::WriteResult& result)
{
    if (!result)
        messages::show(result.warning, messages::Icon::Warning);
    return result.stored;
}

} // namespace settingsview

void LoadSettings()
{
    const accounting::RatesLoad load = accounting::loadRates();
    if (load.unusable)
        messages::show(*load.unusable, messages::Icon::Warning);
    if (settingsview::stored(load.written) && load.defaultsWritten)
        messages::show(accounting::resetMessageText(), messages::Icon::Information);
    accounting::setCurrentRates(load.rates);
}
