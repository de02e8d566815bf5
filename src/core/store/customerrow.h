#pragma once

#include "core/store/kundensatz.h"

#include <QString>

// The row text of every customer list: the customer number (empty for a
// deactivated customer) filled to 10, the first name to 13, the last name to
// 20 characters, each column followed by at least one blank.
QString customerRow(const Kundensatz& k);
