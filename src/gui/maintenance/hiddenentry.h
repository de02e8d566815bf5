#pragma once

class Form_Info;

namespace hiddenentry {

// The hidden entry behind the About window's invisible area: asks for the
// access code and opens the maintenance window for the right one; closes the
// prompt and the About window in every case.
void run(Form_Info* about);

} // namespace hiddenentry
