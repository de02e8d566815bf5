#include "gui/widgets/buttonkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr Qt::KeyboardModifiers modifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isEnter(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & modifierMask) == Qt::NoModifier;
}

// The child window inside the main window that holds the widget; nullptr for
// widgets of separate windows.
QMdiSubWindow* childWindowOf(QObject* object)
{
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget()) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(w))
            return child;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

// The button of the child window whose access key the key is: visible,
// enabled and the only one with that key. nullptr when there is none, or
// more than one, which Qt's own shortcut handling then resolves.
QAbstractButton* accessKeyButton(QMdiSubWindow* child, const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & modifierMask;
    if (modifiers != Qt::AltModifier || key->key() == Qt::Key_Alt)
        return nullptr;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key->key())));
    QAbstractButton* found = nullptr;
    for (QAbstractButton* button : child->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() ||
            QKeySequence::mnemonic(button->text()) != pressed)
            continue;
        if (found)
            return nullptr;
        found = button;
    }
    return found;
}

class ButtonKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Taking the override keeps the key from the shortcuts, so that the
            // main menu's entry cannot win; it then comes as a key press.
            auto* key = static_cast<QKeyEvent*>(event);
            QMdiSubWindow* child = childWindowOf(watched);
            if (child && accessKeyButton(child, key)) {
                key->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (QMdiSubWindow* child = childWindowOf(watched)) {
                if (QAbstractButton* button = accessKeyButton(child, key)) {
                    button->click();
                    return true;
                }
            }
            auto* button = qobject_cast<QPushButton*>(watched);
            if (button && isEnter(key) && !button->autoDefault() && !button->isDefault() &&
                button->isEnabled()) {
                button->click();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace buttonkeys {

void install()
{
    static QPointer<QObject> filter;
    if (filter || !qApp)
        return;
    filter = new ButtonKeys(qApp);
    qApp->installEventFilter(filter);
}

} // namespace buttonkeys
