#pragma once

class QApplication;

namespace guiinit {

// Font substitutions, the application font, Qt's German translation, the
// message-box service and the waiting service for the server's answers.
// Called once, before the first window is built.
void initialise(QApplication& app);

} // namespace guiinit
