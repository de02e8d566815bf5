#pragma once

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;

// Typed keys as the windows' KeyPress handlers see them: one character code
// a key.
namespace keyascii {

// The character code a key gives a KeyPress handler: the typed character;
// 8 for Backspace (127 with Control), 13 for Enter, 27 for Escape, the
// control code for Control with a character (1 to 26 for the letters) and 22
// for the clipboard, undo and select-all shortcuts. None for keys that edit or
// move without typing a character (arrows, Delete, Tab): they reach no handler.
std::optional<int> fromEvent(const QKeyEvent* event);

// Runs a KeyPress handler, which may change the code, on a key typed into the
// box. A code the handler sets to 0 discards the key and another code types
// that character instead; both take the event (true). An unchanged code, and a
// key that types no character, go to the box as usual (false). Text put in by
// other means, as pasting from a menu, is left alone.
bool filter(QLineEdit* box, const QKeyEvent* event,
            const std::function<void(int& keyAscii)>& keyPress);

} // namespace keyascii
