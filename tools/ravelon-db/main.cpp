#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Commands that take options count their arguments themselves.
constexpr int WithOptions = -1;

struct Command
{
    const char* name;
    int argumentCount; // checked before the command runs, unless WithOptions
    int (*run)(const QStringList&, CommandIo&);
};

const Command commands[] = {
    {"create", 1, cmdCreate},
    {"demo", 1, cmdDemo},
    {"overview", WithOptions, cmdOverview},
    {"structure", WithOptions, cmdStructure},
    {"import", 2, cmdImport},
    {"export", 1, cmdExport},
    {"backup", 2, cmdBackup},
};

} // namespace

int wrongCall(CommandIo& io, const QString& why)
{
    if (!why.isEmpty())
        io.err << why << '\n';
    io.err << usageText();
    return 2;
}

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
                const int code = c.argumentCount == WithOptions || args.size() == c.argumentCount
                                     ? c.run(args, io)
                                     : wrongCall(io);
                out.flush();
                err.flush();
                return code;
            }
        }
    }
    return wrongCall(io);
}
