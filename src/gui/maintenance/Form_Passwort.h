#pragma once

#include "gui/widgets/childform.h"

class QLineEdit;
class QPushButton;

// The prompt for the maintenance access code: a masked box that shows "#"
// for every character, and "&OK".
class Form_Passwort : public TopForm
{
    Q_OBJECT
public:
    Form_Passwort();

    // Shows the prompt and waits, modally, until it is hidden ("&OK", Enter)
    // or closed (close box). Returns the typed text, the empty text when the
    // prompt was closed, and empties the box; the prompt stays loaded and
    // hidden for the caller to close.
    QString GetPasswort();

signals:
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void HideEingabe();
    void Cmd_Ok_Click();
    void Text1_KeyPress(int keyAscii);

    QLineEdit* Text1;
    QPushButton* Cmd_Ok;
};
