#include "app/MDIForm_Main.h"
#include "app/startup.h"
#include "common/guiinit.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelon"));
    QApplication::setOrganizationName(QStringLiteral("Ravelon"));
    guiinit::initialise(app);
    if (!startup::start(QApplication::applicationDirPath()))
        return 1;
    MDIForm_Main main;
    main.show();
    return app.exec();
}
