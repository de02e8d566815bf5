// Grabs every window of the program into PNG files, as a user would see them
// on a 96 dpi screen:
//   ravelon-screenshots [--dark] [--font-size N] FOLDER_WITH_DATEN_MDB OUTPUT_FOLDER
// --dark draws them under a dark palette, --font-size N under a theme whose
// font is N points, to see that neither breaks a window.
#include "app/guiinit.h"
#include "app/startup.h"
#include "app/windowregistry.h"
#include "core/messages/messages.h"
#include "core/settings/appsettings.h"
#include "core/store/repository.h"
#include "gui/accounting/Form_Abrechnung.h"
#include "gui/conversion/busywindow.h"
#include "gui/customers/Form_KV.h"
#include "gui/customers/Form_KundeAuswahl.h"
#include "gui/maintenance/Form_Info.h"
#include "gui/maintenance/Form_Passwort.h"
#include "gui/maintenance/Form_Spezial.h"
#include "gui/output/Form_Drucken.h"
#include "gui/payout/Form_Auszahlungen.h"
#include "gui/settings/Form_Einstellungen.h"
#include "gui/shell/MDIForm_Main.h"
#include "gui/widgets/printersetup.h"
#include "gui/windows/windows.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QPalette>
#include <QStyleFactory>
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

QPalette darkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(225, 225, 225);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 80, 80));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    return p;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The customers the windows show, as the program makes them.
    store::CustomerRepository customers;
    store::installRepository(&customers);
    WindowRegistry registry;
    guiinit::initialise(app);
    // The pictures must not wait for answers, nor touch the user's settings.
    messages::install(nullptr);
    QTemporaryDir settings;
    appsettings::setLocation(settings.path());
    QStringList args = app.arguments();
    args.removeFirst();
    bool dark = false;
    int fontSize = 0;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--dark"))
            dark = true;
        else if (option == QLatin1String("--font-size") && !args.isEmpty())
            fontSize = args.takeFirst().toInt();
        else
            args = QStringList(); // shows the usage
    }
    if (args.size() != 2 || fontSize < 0) {
        std::fprintf(stderr, "Aufruf: ravelon-screenshots [--dark] [--font-size N] ORDNER "
                             "AUSGABEORDNER\n");
        return 2;
    }
    args.prepend(QString());
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    if (fontSize > 0) {
        // A theme's own font, for every widget and for some kinds alone.
        QFont themed(QStringLiteral("DejaVu Sans"), fontSize);
        QApplication::setFont(themed);
        for (const char* kind : {"QLabel", "QPushButton", "QGroupBox", "QRadioButton"})
            QApplication::setFont(themed, kind);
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
    // The payout window as it opens, and with a dry run, which books nothing.
    Form_Auszahlungen* payouts = w.get<Form_Auszahlungen>();
    w.show(payouts);
    save(payouts, args[2], QStringLiteral("Form_Auszahlungen"));
    payouts->Cmd_Probelauf_Click();
    save(payouts, args[2], QStringLiteral("Form_Auszahlungen-Probelauf"));
    payouts->Cmd_Abrechnungen_Click();
    save(w.get<Form_Drucken>(), args[2], QStringLiteral("Form_Drucken-Abrechnungen"));
    main.mdiArea()->tileSubWindows();
    save(&main, args[2], QStringLiteral("main-with-children"));
    for (QWidget* top : {static_cast<QWidget*>(w.get<Form_Info>()),
                         static_cast<QWidget*>(w.get<Form_Einstellungen>()),
                         static_cast<QWidget*>(w.get<Form_KundeAuswahl>()),
                         static_cast<QWidget*>(w.get<Form_Passwort>())}) {
        w.show(top, false);
        save(top, args[2], top->objectName());
    }
    PrinterSetupDialog setup(
        {{QStringLiteral("Büro"), {}, QPageSize(QPageSize::A4)},
         {QStringLiteral("Lager"), {}, QPageSize(QPageSize::A4)}},
        {QStringLiteral("Büro"), QPageSize(QPageSize::A4), QPageLayout::Portrait});
    setup.show();
    save(&setup, args[2], setup.objectName());
    // The busy window while an old file is read, and while the server has
    // not answered yet.
    ConversionBusyDialog reading;
    reading.showRows(123456);
    reading.show();
    save(&reading, args[2], QStringLiteral("ConversionBusyDialog"));
    const std::unique_ptr<ConversionBusyDialog> waiting = busywindow::serverDialog();
    waiting->show();
    save(waiting.get(), args[2], QStringLiteral("ConversionBusyDialog-Server"));
    waiting->showCancelling();
    save(waiting.get(), args[2], QStringLiteral("ConversionBusyDialog-Server-Abbruch"));
    return 0;
}
