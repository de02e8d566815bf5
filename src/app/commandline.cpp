#include "app/commandline.h"

#include <QtGlobal>

namespace commandline {
namespace {

// Qt's options that take the next argument as their value, and those that
// stand alone: the application objects' and the X plug-in's, taken here on
// every platform so that a command line means the same on each.
const QStringList ValueOptions{
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
    QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
    QStringLiteral("session"),         QStringLiteral("style"),
    QStringLiteral("stylesheet"),      QStringLiteral("qmljsdebugger"),
    QStringLiteral("display"),         QStringLiteral("name"),
    QStringLiteral("visual")};
const QStringList FlagOptions{QStringLiteral("reverse"),     QStringLiteral("testability"),
                              QStringLiteral("widgetcount"), QStringLiteral("qdevel"),
                              QStringLiteral("qdebug"),      QStringLiteral("nograb"),
                              QStringLiteral("dograb")};
// The options Qt also takes as "-name=value".
const QStringList InlineValueOptions{QStringLiteral("style"), QStringLiteral("stylesheet"),
                                     QStringLiteral("qmljsdebugger")};

bool isSet(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

} // namespace

Arguments takeQtOptions(const QStringList& arguments)
{
    Arguments taken;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Qt reads "--name" as "-name"; the program's own name is never an option.
        QString name = argument;
        if (i == 0 || !name.startsWith(QLatin1Char('-'))) {
            taken.rest << argument;
            continue;
        }
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals > 0 && InlineValueOptions.contains(name.left(equals)))
            continue;
        if (FlagOptions.contains(name))
            continue;
        // A value option without a value is left, and so refused as unknown.
        if (ValueOptions.contains(name) && i + 1 < arguments.size()) {
            const QString& value = arguments.at(++i);
            if (name == QLatin1String("platform"))
                taken.platform = value;
            else if (name == QLatin1String("display"))
                taken.display = value;
            continue;
        }
        taken.rest << argument;
    }
    return taken;
}

bool windowSystemThere(const Arguments& arguments)
{
    const bool x = isSet("DISPLAY") || !arguments.display.isEmpty();
    const bool wayland = isSet("WAYLAND_DISPLAY");
    QString platform = arguments.platform;
    if (platform.isEmpty())
        platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        return x || wayland;
    // Qt tries the plug-ins of a list such as "wayland;xcb" in turn; a
    // plug-in's own parameters follow its name after a colon.
    for (const QString& entry : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString plugin = entry.section(QLatin1Char(':'), 0, 0);
        if (plugin.startsWith(QLatin1String("xcb"), Qt::CaseInsensitive)) {
            if (x)
                return true;
        } else if (plugin.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive)) {
            if (wayland)
                return true;
        } else {
            return true;
        }
    }
    return false;
}

QString noWindowSystemText()
{
    return QStringLiteral("ravelon: Ravelon braucht eine grafische Sitzung und findet keine "
                          "(keine Anzeige in DISPLAY oder WAYLAND_DISPLAY). Ohne sie arbeitet "
                          "ravelon-db mit der Kundendatei (siehe ravelon-db --help).\n");
}

} // namespace commandline
