#include "maintenance/hiddenentry.h"

#include "common/windows.h"
#include "maintenance/Form_Info.h"
#include "maintenance/Form_Passwort.h"
#include "maintenance/Form_Spezial.h"
#include "maintenance/accesscode.h"

#include <QPointer>
#include <QWidget>

namespace hiddenentry {

void run(Form_Info* about)
{
    const QPointer<Form_Info> aboutWindow(about);
    Windows& windows = Windows::instance();
    QString typed = windows.passwort()->GetPasswort();
    const bool right = accesscode::matches(typed);
    accesscode::wipe(typed);

    if (right)
        windows.show(windows.spezial(), true);
    // Every use starts with a fresh prompt; the About window closes whatever
    // was typed, and a wrong code is not reported.
    if (Form_Passwort* prompt = windows.passwortIfLoaded())
        prompt->close();
    if (aboutWindow)
        aboutWindow->close();
    if (right) {
        if (QWidget* main = windows.topLevelParent())
            main->activateWindow();
    }
}

} // namespace hiddenentry
