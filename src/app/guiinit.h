#pragma once

class QApplication;

namespace guiinit {

// Font substitutions, the application font, Qt's German translation and the
// message-box service. Called once, before the first window is built.
void initialise(QApplication& app);

} // namespace guiinit
