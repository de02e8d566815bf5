#pragma once

#include "core/customers/customereditor.h"

// The messages of the customer window's checks and writes.
namespace customermessages {

// Shows the message of a refusal of the customer editor; nothing for a
// result done. Returns whether the result is done.
bool tell(const EditorResult& result);
// Asks whether the customer is to be deleted.
bool confirmDelete();
// Confirms a saved change.
void tellSaved();

} // namespace customermessages
