#pragma once

#include "core/store/result.h"

#include <QtGlobal>

namespace store {

// The check every reader of Kunden makes of a row's ID and Von, on the file
// and on the server alike: the ID a whole number from 1 to the largest the
// record holds, above the ID of the row read before it (the rows come in
// ascending ID; previous is 0 for the first), and Von a whole number the
// record holds. Done when the row passes; otherwise failed with the German
// fault that refuses the table (ConversionError). idWhole says whether the
// stored ID is a whole number at all.
Result keyFault(bool idWhole, qint64 id, qint64 von, qint64 previous);

} // namespace store
