#include "app/guiinit.h"

#include "core/server/pgwait.h"
#include "gui/conversion/busywindow.h"
#include "gui/widgets/guiservices.h"
#include "gui/widgets/programicon.h"
#include "gui/widgets/twips.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace guiinit {

void initialise(QApplication& app)
{
    fonts::installSubstitutions();
    QApplication::setFont(fonts::sansSerif(8.25));
    QApplication::setWindowIcon(programIcon());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    static QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    static guiservices::MessageBoxService messageBoxes;
    messages::install(&messageBoxes);
    // The server's answers are awaited with the windows painting on.
    server::pg::installWaiter(&busywindow::serverWaiter());
}

} // namespace guiinit
