#include "app/commandline.h"
#include "app/guiinit.h"
#include "app/startup.h"
#include "app/windowregistry.h"
#include "core/store/location.h"
#include "core/store/repository.h"
#include "core/version/version.h"
#include "gui/shell/MDIForm_Main.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The program's folder without an application object (none exists yet when
// --help is answered).
QString programFolder(const char* argv0)
{
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (!self.exists())
        self = QFileInfo(QString::fromLocal8Bit(argv0));
    return QFileInfo(self.canonicalFilePath()).absolutePath();
}

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char* argv[])
{
    // The whole command line is answered or refused before the window system
    // starts, so that --help, --version and a wrong call work without a
    // display; Qt's own options are left to Qt.
    const QStringList given = argumentsOf(argc, argv);
    const commandline::Arguments arguments = commandline::takeQtOptions(given);
    const QString folder = programFolder(argv[0]);
    const bool installed = store::isInstalledBinFolder(folder);
    switch (startup::earlyRequest(given)) {
    case startup::Request::Help:
        print(stdout, startup::helpText(store::storeFolders(folder, installed)));
        return 0;
    case startup::Request::Version:
        print(stdout, version::text() + QLatin1Char('\n'));
        return 0;
    case startup::Request::Run:
        break;
    }
    if (const QString why = startup::wrongCall(arguments.rest); !why.isEmpty()) {
        print(stderr, QStringLiteral("ravelon: ") + why + QLatin1Char('\n') + startup::usageLine());
        return 2;
    }
    // Without a window system Qt would end the program with its own abort.
    if (!commandline::windowSystemThere(arguments)) {
        print(stderr, commandline::noWindowSystemText());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelon"));
    QApplication::setOrganizationName(QStringLiteral("Ravelon"));
    QGuiApplication::setDesktopFileName(QStringLiteral("de.ravelon.Ravelon"));
    QApplication::setApplicationVersion(version::number());
    guiinit::initialise(app);
    // The customers of the run, for every window; it ends after them.
    store::CustomerRepository customers;
    store::installRepository(&customers);
    WindowRegistry windows;
    if (!startup::start(store::storeFolder(folder, installed)))
        return 1;
    MDIForm_Main main;
    main.show();
    return app.exec();
}
