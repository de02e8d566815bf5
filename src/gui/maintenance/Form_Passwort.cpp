#include "gui/maintenance/Form_Passwort.h"

#include "gui/maintenance/maintenanceicons.h"
#include "gui/widgets/keyascii.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>

namespace {

// The masked box shows "#" for every typed character, whatever the style's
// own password character is.
class HashMaskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style for every prompt; it ends with the application.
QStyle* hashMaskStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new HashMaskStyle;
        style->setParent(qApp);
    }
    return style;
}

// Replaces the box's text without keeping the old characters in its undo
// history (clear() would record them there).
void emptyBox(QLineEdit* box)
{
    box->setText(QString());
}

} // namespace

// A window of its own, owned by no other, so that the taskbar lists it (an
// owned window has no taskbar entry); the registry still deletes it with the
// main window. Esc does nothing.
Form_Passwort::Form_Passwort()
    : TopForm(QStringLiteral("Passwort eingeben"), 3990, 615, Qt::Window, Owner::None,
              Escape::Ignored)
{
    setObjectName(QStringLiteral("Form_Passwort"));
    setWindowIcon(maintenanceicons::passwort());
    // The caller's handler waits for the answer; no other window may act on
    // the program meanwhile (or close the window whose handler is waiting).
    setWindowModality(Qt::ApplicationModal);

    Text1 = twips::lineEdit(this, "Text1", "Zugangscode", {240, 120, 2655, 285});
    Cmd_Ok = twips::button(this, "Cmd_Ok", "&OK", {3120, 120, 615, 375});
    Text1->setStyle(hashMaskStyle());
    Text1->setEchoMode(QLineEdit::Password);
    Text1->installEventFilter(this);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Form_Passwort::Cmd_Ok_Click);
}

QString Form_Passwort::GetPasswort()
{
    const QPointer<Form_Passwort> self(this);
    QEventLoop wait;
    connect(this, &Form_Passwort::hidden, &wait, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
    Windows::instance().show(this, true);
    Text1->setFocus(Qt::OtherFocusReason);
    while (self && self->isVisible())
        wait.exec();
    if (!self)
        return QString();
    const QString result = Text1->text();
    emptyBox(Text1);
    return result;
}

bool Form_Passwort::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        if (const std::optional<int> code = keyascii::fromEvent(static_cast<QKeyEvent*>(event)))
            Text1_KeyPress(*code);
    }
    // The key goes into the box as usual.
    return TopForm::eventFilter(watched, event);
}

void Form_Passwort::hideEvent(QHideEvent* event)
{
    TopForm::hideEvent(event);
    emit hidden();
}

void Form_Passwort::closeEvent(QCloseEvent* event)
{
    // The close box discards the typed text with the window.
    emptyBox(Text1);
    TopForm::closeEvent(event);
}

void Form_Passwort::HideEingabe()
{
    hide();
}

void Form_Passwort::Cmd_Ok_Click()
{
    HideEingabe();
}

void Form_Passwort::Text1_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        HideEingabe();
}
