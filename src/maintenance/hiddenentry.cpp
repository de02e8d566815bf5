#include "maintenance/hiddenentry.h"

namespace hiddenentry {

void run(Form_Info*) {}

} // namespace hiddenentry
