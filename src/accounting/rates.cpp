#include "accounting/rates.h"

void LoadSettings() {}
