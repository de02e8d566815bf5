#include "app/guiinit.h"
#include "app/startup.h"
#include "app/windowregistry.h"
#include "gui/shell/MDIForm_Main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelon"));
    QApplication::setOrganizationName(QStringLiteral("Ravelon"));
    QGuiApplication::setDesktopFileName(QStringLiteral("de.ravelon.Ravelon"));
    guiinit::initialise(app);
    WindowRegistry windows;
    if (!startup::start(QApplication::applicationDirPath()))
        return 1;
    MDIForm_Main main;
    main.show();
    return app.exec();
}
