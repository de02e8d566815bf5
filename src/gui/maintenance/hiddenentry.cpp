#include "gui/maintenance/hiddenentry.h"

#include "core/maintenance/accesscode.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/maintenance/Form_Passwort.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/windows/windows.h"

#include <QPointer>
#include <QWidget>

namespace hiddenentry {

void run(Form_Info* about)
{
    const QPointer<Form_Info> aboutWindow(about);
    Windows& windows = Windows::instance();
    QString typed = windows.get<Form_Passwort>()->GetPasswort();
    const bool right = accesscode::matches(typed);
    accesscode::wipe(typed);

    if (right)
        windows.show(windows.get<Form_Spezial>(), true);
    // Every use starts with a fresh prompt; the About window closes whatever
    // was typed, and a wrong code is not reported.
    if (Form_Passwort* prompt = windows.loaded<Form_Passwort>())
        prompt->close();
    if (aboutWindow)
        aboutWindow->close();
    if (right) {
        if (QWidget* main = windows.topLevelParent())
            main->activateWindow();
    }
}

} // namespace hiddenentry
