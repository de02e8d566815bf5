#include "benchsupport_gui.h"

#include "app/guiinit.h"
#include "core/messages/messages.h"

namespace benchsupport {

GuiRun::Platform::Platform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

GuiRun::GuiRun(int& argc, char** argv, messages::Service* answers) : m_app(argc, argv)
{
    guiinit::initialise(m_app);
    if (answers)
        messages::install(answers);
}

} // namespace benchsupport
