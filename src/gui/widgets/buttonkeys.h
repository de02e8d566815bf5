#pragma once

// Keys that press buttons, for every window of the program:
// - Enter (Return or the keypad's Enter) presses the focused push button,
//   as Space does. Buttons that take Enter themselves (a dialog's
//   auto-default buttons, as in message boxes) keep their own handling.
// - Alt with a letter presses the button of the active child window whose
//   access key it is, before the main menu's entry with the same access key
//   can take it.
namespace buttonkeys {

// Installs the keys for the application; calling it again does nothing.
void install();

} // namespace buttonkeys
