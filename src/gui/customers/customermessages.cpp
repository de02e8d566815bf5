#include "gui/customers/customermessages.h"

#include "core/messages/catalogue.h"
#include "core/messages/messages.h"
#include "core/numbers/bounds.h"
#include "core/numbers/numbertext.h"
#include "gui/widgets/storemessage.h"

using messages::Buttons;
using messages::Icon;

namespace customermessages {

bool tell(const EditorResult& result)
{
    namespace text = messages::text;
    switch (result.outcome) {
    case EditorOutcome::Done:
        return true;
    case EditorOutcome::NoInput:
        messages::show(QStringLiteral("Zuerst Daten eingeben !"), Icon::None);
        break;
    case EditorOutcome::InvalidPrice:
        messages::show(QStringLiteral("Ungültiger Preis !"), Icon::Warning);
        break;
    case EditorOutcome::PriceOutOfRange:
        messages::show(text::priceOutOfRange(numbertext::grouped(qint64(bounds::MaxPrice))),
                       Icon::Warning);
        break;
    case EditorOutcome::CannotReassign:
        messages::show(text::cannotReassign(), Icon::Information);
        break;
    case EditorOutcome::CannotDelete:
        messages::show(
            QStringLiteral("Kunde kann nicht geöscht werden ! Er hat bereits Kunden geworben ..."),
            Icon::Information);
        break;
    case EditorOutcome::SelfRecruit:
        messages::show(text::selfRecruit(), Icon::Warning);
        break;
    case EditorOutcome::NoIdLeft:
        messages::show(text::noIdLeft(CustomerEditor::MaxId), Icon::Warning);
        break;
    case EditorOutcome::FieldsChanged:
        messages::show(
            text::fieldsChangedMeanwhile(result.fields, result.nowTexts, result.typedTexts),
            Icon::Warning);
        break;
    case EditorOutcome::StoreRefused:
        storemessage::tell(result.store);
        break;
    }
    return false;
}

bool confirmDelete()
{
    return messages::show(QStringLiteral("Soll nun wirklich Kunde gelöscht werden ?"),
                          Icon::Question, Buttons::YesNo) == messages::Answer::Yes;
}

void tellSaved()
{
    messages::show(QStringLiteral("Änderungen wurden gespeichert !"), Icon::Information);
}

} // namespace customermessages
