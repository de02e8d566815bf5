#pragma once

#include "core/accounting/overview.h"
#include "core/accounting/structure.h"
#include "core/rates/rates.h"

// The downline found the plain way: full passes over the shared recordset
// through GetFeld, one to find the selected row, one for line 1 and one more
// for every customer met on lines 1 to 3, returning to a bookmark after each
// nested pass. Kept as the reference that the recruit index is checked and
// measured against; the program itself uses buildStructure.
namespace accounting::fullpass {

Structure structureOfRow(int selectedRow, const Rates& rates);
// Every row drawn in turn, as the overview would select them.
Overview overview(const Rates& rates);

} // namespace accounting::fullpass
