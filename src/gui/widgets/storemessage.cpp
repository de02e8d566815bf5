#include "gui/widgets/storemessage.h"

#include "core/messages/catalogue.h"
#include "core/messages/messages.h"
#include "core/store/fieldaccess.h"

namespace storemessage {

bool tell(const store::Result& result)
{
    namespace text = messages::text;
    switch (result.outcome) {
    case store::Outcome::Done:
        return true;
    case store::Outcome::ChangedMeanwhile:
        if (!result.refused)
            messages::show(text::changedMeanwhile(), messages::Icon::Warning);
        return false;
    case store::Outcome::HasRecruits:
    case store::Outcome::SelfRecruit:
    case store::Outcome::LeadsBack:
        return false;
    case store::Outcome::Failed:
    case store::Outcome::NotEmpty:
        break;
    }
    const store::EngineError& e = result.error;
    messages::show(text::writeError(e.numberText(), e.description), messages::Icon::Warning,
                   messages::Buttons::Ok, e.description);
    return false;
}

QVariant field(const store::CustomerRepository& customers, int index, const QString& name,
               qint32 ordinal)
{
    const FieldRead read = GetFeld(customers, index, name, ordinal);
    if (!read.result) {
        const store::EngineError& e = read.result.error;
        messages::show(QStringLiteral("Fehler beim Datenbank lesen ! Fehlernummer: ") +
                           QString::number(e.number),
                       messages::Icon::Warning, messages::Buttons::Ok, e.description);
    }
    return read.value;
}

} // namespace storemessage
