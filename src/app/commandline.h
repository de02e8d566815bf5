#pragma once

#include <QString>
#include <QStringList>

// The window program's command line as far as it can be read before the
// window system starts: Qt's own options taken out as Qt's application
// objects take them, and whether a window system is there at all.
namespace commandline {

struct Arguments
{
    // The program's name and every argument Qt does not take.
    QStringList rest;
    // The values of -platform and -display, empty when not given.
    QString platform;
    QString display;
};

// Takes out the options of Qt's application objects (-platform, -style,
// -stylesheet, -display and the rest, with one or two dashes, with their
// values), as main received the arguments.
Arguments takeQtOptions(const QStringList& arguments);

// Whether a window can open: the platform plug-in named by -platform or
// QT_QPA_PLATFORM, or by default the X or Wayland one, finds what it needs.
// A named plug-in other than X's and Wayland's (offscreen, minimal, vnc, …)
// is trusted to need no display.
bool windowSystemThere(const Arguments& arguments);

// The line that ends a start without a window system.
QString noWindowSystemText();

} // namespace commandline
