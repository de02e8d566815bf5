#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

struct Command
{
    const char* name;
    int (*run)(const QStringList&, CommandIo&);
};

const Command commands[] = {
    {"create", cmdCreate},       {"demo", cmdDemo},     {"overview", cmdOverview},
    {"structure", cmdStructure}, {"import", cmdImport}, {"export", cmdExport},
    {"backup", cmdBackup},
};

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Aufruf: ravelon-db BEFEHL ...\n"
        "  create DATEI                 legt einen leeren Kundenbestand an\n"
        "  demo DATEI                   legt einen Kundenbestand mit Beispieldaten an\n"
        "  overview DATEI [--rates R] [--csv]\n"
        "                               gibt die Rückvergütungsübersicht aus\n"
        "  structure DATEI ID [--rates R]\n"
        "                               gibt die Struktur eines Kunden aus\n"
        "  import ALT NEU               übernimmt die Kunden einer alten Jet-Datei\n"
        "  export DATEI                 gibt alle Kunden als CSV aus\n"
        "  backup DATEI KOPIE           legt eine Sicherungskopie an\n"
        "R: vier Sätze in Prozent, durch Semikolon getrennt, z. B. \"7;4;3;2,5\"\n");
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ravelon"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ravelon"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    CommandIo io{out, err};

    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty()) {
        const QString name = args.takeFirst();
        for (const Command& c : commands) {
            if (name == QLatin1String(c.name)) {
                const int code = c.run(args, io);
                out.flush();
                err.flush();
                return code;
            }
        }
    }
    err << usageText();
    return 2;
}
