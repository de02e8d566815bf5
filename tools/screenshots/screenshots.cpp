// Grabs every window of the program into PNG files, as a user would see them
// on a 96 dpi screen: ravelon-screenshots FOLDER_WITH_DATEN_MDB OUTPUT_FOLDER
#include "app/guiinit.h"
#include "app/startup.h"
#include "app/windowregistry.h"
#include "core/messages/messages.h"
#include "core/settings/appsettings.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/maintenance/Form_Passwort.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/output/Form_Drucken.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/windows/windows.h"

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
    WindowRegistry registry;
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

    w.show(w.get<Form_KV>());
    save(w.get<Form_KV>(), args[2], QStringLiteral("Form_KV"));
    w.show(w.get<Form_Abrechnung>());
    save(w.get<Form_Abrechnung>(), args[2], QStringLiteral("Form_Abrechnung"));
    w.show(w.get<Form_Drucken>());
    save(w.get<Form_Drucken>(), args[2], QStringLiteral("Form_Drucken"));
    w.show(w.get<Form_Spezial>());
    save(w.get<Form_Spezial>(), args[2], QStringLiteral("Form_Spezial"));
    main.mdiArea()->tileSubWindows();
    save(&main, args[2], QStringLiteral("main-with-children"));
    for (QWidget* top : {static_cast<QWidget*>(w.get<Form_Info>()),
                         static_cast<QWidget*>(w.get<Form_Einstellungen>()),
                         static_cast<QWidget*>(w.get<Form_KundeAuswahl>()),
                         static_cast<QWidget*>(w.get<Form_Passwort>())}) {
        w.show(top, false);
        save(top, args[2], top->objectName());
    }
    return 0;
}
