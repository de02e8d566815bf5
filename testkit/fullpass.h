#pragma once

#include "core/accounting/overview.h"
#include "core/accounting/structure.h"
#include "core/rates/rates.h"

// The downline found the plain way: full passes over the repository's records
// through GetFeld, one to find the selected row, one for line 1 and one more
// for every customer met on lines 1 to 3. Kept as the reference that the recruit index is checked
// and measured against; the program itself uses accounting::buildStructure.
namespace testkit::fullpass {

accounting::Structure structureOfRow(int selectedRow, const accounting::Rates& rates);
// Every row drawn in turn, as the overview would select them.
accounting::Overview overview(const accounting::Rates& rates);

} // namespace testkit::fullpass
