// Starts as the program does on the Daten.mdb of a folder, without a window,
// so that a test has another program working on the same file.
//
//     startchild FOLDER
//
// The settings store is FOLDER/settings. Once started it prints "started"
// and the path of its use mark on one line, then reads standard input until
// it ends and exits as the program does at its normal end. A start that
// fails exits with 1; its messages go to standard error.
#include "app/startup.h"
#include "core/settings/appsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: startchild FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    appsettings::setLocation(QDir(folder).filePath(QStringLiteral("settings")));
    if (!startup::start(folder))
        return 1;
    std::printf("started %s\n", qPrintable(startup::useMarkPath()));
    std::fflush(stdout);
    QFile in;
    if (in.open(stdin, QIODevice::ReadOnly))
        in.readAll();
    return 0;
}
