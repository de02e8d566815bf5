#pragma once

#include "app/windowregistry.h"
#include "benchsupport.h"

#include <QApplication>

namespace messages {
class Service;
}

// What every benchmark of the windows sets up before its first window.
namespace benchsupport {

// The offscreen platform unless another is asked for in QT_QPA_PLATFORM, the
// application, the program's fonts, translation and message boxes, then the
// given answers in their place (if any), a run folder of its own and the
// window registry. The registry goes first at the end, so that closing its
// windows still writes into the run folder.
class GuiRun
{
public:
    GuiRun(int& argc, char** argv, messages::Service* answers = nullptr);
    GuiRun(const GuiRun&) = delete;
    GuiRun& operator=(const GuiRun&) = delete;

    const RunFolder& folder() const { return m_folder; }

private:
    struct Platform
    {
        Platform();
    };

    Platform m_platform;
    QApplication m_app;
    RunFolder m_folder;
    WindowRegistry m_registry;
};

} // namespace benchsupport
