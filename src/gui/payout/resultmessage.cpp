#include "gui/payout/resultmessage.h"

#include "core/messages/messages.h"
#include "core/store/result.h"
#include "gui/payout/payouttexts.h"
#include "gui/widgets/storemessage.h"

namespace payoutmessage {

void tell(const store::Result& result, bool reading)
{
    if (result.ok())
        return;
    if (result.outcome == store::Outcome::Failed && result.error.number == 0) {
        messages::show(result.error.description, messages::Icon::Warning);
        return;
    }
    if (reading) {
        messages::show(payouttext::unreadable(result.error.description), messages::Icon::Warning);
        return;
    }
    storemessage::tell(result);
}

} // namespace payoutmessage
