#include "gui/widgets/keyascii.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

namespace keyascii {

std::optional<int> fromEvent(const QKeyEvent* event)
{
    for (QKeySequence::StandardKey clip :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo,
          QKeySequence::Redo, QKeySequence::SelectAll}) {
        if (event->matches(clip))
            return 0x16;
    }
    const int key = event->key();
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (key == Qt::Key_Backspace)
        return control ? 0x7f : 8;
    if (control && key >= 0x20 && key < 0x7f)
        return key & 0x1f;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return 13;
    if (key == Qt::Key_Escape)
        return 27;
    const QString text = event->text();
    if (text.isEmpty() || text.at(0) < QChar(0x20) || text.at(0) == QChar(0x7f))
        return std::nullopt;
    return int(text.at(0).unicode());
}

bool filter(QLineEdit* box, const QKeyEvent* event,
            const std::function<void(int& keyAscii)>& keyPress)
{
    const std::optional<int> typed = fromEvent(event);
    if (!typed)
        return false;
    int code = *typed;
    keyPress(code);
    if (code == 0)
        return true;
    if (code != *typed) {
        box->insert(QString(QChar(code)));
        return true;
    }
    return false;
}

} // namespace keyascii
