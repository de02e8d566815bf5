#pragma once

#include "core/store/database.h"

// A Daten.mdb in the old Jet format was found at start-up. Returns the result
// of opening the store afterwards; anything but Ok ends the program with the
// stop message of that result.
store::OpenResult offerJetConversion(const store::OpenResult& jet, const QString& folder);
