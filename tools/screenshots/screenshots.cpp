// Grabs every window of the program into PNG files, as a user would see them
// on a 96 dpi screen: ravelon-screenshots FOLDER_WITH_DATEN_MDB OUTPUT_FOLDER
#include "accounting/Form_Abrechnung.h"
#include "app/MDIForm_Main.h"
#include "app/startup.h"
#include "common/guiinit.h"
#include "common/messages.h"
#include "common/windows.h"
#include "customers/Form_KV.h"
#include "customers/Form_KundeAuswahl.h"
#include "maintenance/Form_Info.h"
#include "maintenance/Form_Passwort.h"
#include "maintenance/Form_Spezial.h"
#include "output/Form_Drucken.h"
#include "settings/Form_Einstellungen.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void save(QWidget* w, const QString& folder, const QString& name)
{
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    w->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    guiinit::initialise(app);
    // The pictures must not wait for answers, nor touch the user's settings.
    messages::install(nullptr);
    QTemporaryDir settings;
    appsettings::setLocation(settings.path());
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "Aufruf: ravelon-screenshots ORDNER AUSGABEORDNER\n");
        return 2;
    }
    if (!startup::start(args[1]))
        return 1;
    QDir().mkpath(args[2]);
    MDIForm_Main main;
    main.show();
    Windows& w = Windows::instance();
    save(&main, args[2], QStringLiteral("main"));

    w.show(w.kv());
    save(w.kv(), args[2], QStringLiteral("Form_KV"));
    w.show(w.abrechnung());
    save(w.abrechnung(), args[2], QStringLiteral("Form_Abrechnung"));
    w.show(w.drucken());
    save(w.drucken(), args[2], QStringLiteral("Form_Drucken"));
    w.show(w.spezial());
    save(w.spezial(), args[2], QStringLiteral("Form_Spezial"));
    main.mdiArea()->tileSubWindows();
    save(&main, args[2], QStringLiteral("main-with-children"));
    for (QWidget* top :
         {static_cast<QWidget*>(w.info()), static_cast<QWidget*>(w.einstellungen()),
          static_cast<QWidget*>(w.kundeAuswahl()), static_cast<QWidget*>(w.passwort())}) {
        w.show(top, false);
        save(top, args[2], top->objectName());
    }
    return 0;
}
