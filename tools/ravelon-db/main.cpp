#include "commands.h"

#include "core/messages/messages.h"
#include "core/store/location.h"
#include "core/version/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdio>

namespace {

enum Option : unsigned
{
    NoOptions = 0,
    RatesOption = 1,
    CsvOption = 2
};

struct Command
{
    const char* name;
    int minArguments;
    int maxArguments;
    int fileArguments; // the first arguments that name files
    unsigned options;
    int (*run)(const QStringList&, CommandIo&);
};

const Command commands[] = {
    {"create", 0, 1, 1, NoOptions, cmdCreate},
    {"demo", 0, 1, 1, NoOptions, cmdDemo},
    {"overview", 1, 1, 1, RatesOption | CsvOption, cmdOverview},
    {"structure", 2, 2, 1, RatesOption, cmdStructure},
    {"import", 2, 2, 2, NoOptions, cmdImport},
    {"export", 1, 1, 1, NoOptions, cmdExport},
    {"backup", 2, 2, 2, NoOptions, cmdBackup},
    {"restore", 2, 2, 2, NoOptions, cmdRestore},
    {"backups", 1, 1, 1, NoOptions, cmdBackups},
    {"copy", 2, 2, 2, NoOptions, cmdCopy},
    {"upgrade", 1, 1, 1, NoOptions, cmdUpgrade},
    {"check", 1, 1, 1, NoOptions, cmdCheck},
};

const QString Prefix = QStringLiteral("ravelon-db: ");

// Standard error with the tool's name at the start of every line, so that
// each message says where it comes from.
class PrefixedError : public QIODevice
{
public:
    PrefixedError()
    {
        m_stderr.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        QByteArray lines;
        for (qint64 i = 0; i < size; ++i) {
            if (m_lineStart)
                lines += Prefix.toUtf8();
            lines += data[i];
            m_lineStart = data[i] == '\n';
        }
        return m_stderr.write(lines) == lines.size() ? size : -1;
    }

private:
    QFile m_stderr;
    bool m_lineStart = true;
};

// Messages of the shared code (a settings store that cannot be used) go to
// the prefixed error output.
class ErrorService : public messages::Service
{
public:
    explicit ErrorService(QTextStream& err) : m_err(err) {}
    messages::Answer show(const messages::Message& message) override
    {
        m_err << message.text << '\n';
        m_err.flush();
        return message.buttons == messages::Buttons::YesNo ? messages::Answer::No
                                                           : messages::Answer::Ok;
    }

private:
    QTextStream& m_err;
};

QString optionName(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The argument an unknown option came from, as it was written.
QString writtenAs(const QStringList& arguments, const QString& name)
{
    for (const QString& a : arguments) {
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1Char('-') + name || a == QLatin1String("--") + name ||
            a.startsWith(QLatin1String("--") + name + QLatin1Char('=')))
            return a;
    }
    return optionName(name);
}

int runCall(const QStringList& arguments, CommandIo& io)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption showVersion(QStringLiteral("version"));
    const QCommandLineOption rates(QStringLiteral("rates"), QString(), QStringLiteral("R"));
    const QCommandLineOption csv(QStringLiteral("csv"));
    QCommandLineParser parser;
    // "-alt.mdb" is one unknown option, not a row of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, showVersion, rates, csv});
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            return wrongCall(io, parser.errorText());
        const QString written = writtenAs(arguments, unknown.first());
        QString why = QStringLiteral("Unbekannte Option: ") + written;
        // What looks like a file name rather than an option gets the way out.
        static const QRegularExpression optionLike(QStringLiteral("^--?[a-z][a-z-]*(=.*)?$"));
        if (!optionLike.match(written).hasMatch())
            why += QStringLiteral("\nEin Dateiname, der mit \"-\" beginnt, braucht davor \"--\".");
        return wrongCall(io, why);
    }
    if (parser.isSet(help)) {
        io.out << usageText();
        return 0;
    }
    if (parser.isSet(showVersion)) {
        io.out << version::text() << '\n';
        return 0;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return wrongCall(io);
    const QString name = args.takeFirst();
    for (const Command& c : commands) {
        if (name != QLatin1String(c.name))
            continue;
        if (args.size() < c.minArguments || args.size() > c.maxArguments)
            return wrongCall(io);
        const std::pair<const QCommandLineOption*, unsigned> checked[] = {{&rates, RatesOption},
                                                                          {&csv, CsvOption}};
        for (const auto& [option, bit] : checked) {
            const QString optionKey = option->names().first();
            if (parser.isSet(*option) && !(c.options & bit))
                return wrongCall(io, QStringLiteral("Der Befehl %1 kennt die Option %2 nicht.")
                                         .arg(name, optionName(optionKey)));
            if (parser.optionNames().count(optionKey) > 1)
                return wrongCall(io, QStringLiteral("Die Option %1 ist mehrfach angegeben.")
                                         .arg(optionName(optionKey)));
        }
        for (int i = 0; i < c.fileArguments && i < args.size(); ++i) {
            if (args[i].isEmpty())
                return wrongCall(io, QStringLiteral("Der Dateiname ist leer."));
        }
        if (parser.isSet(rates))
            io.rates = parser.value(rates);
        io.csv = parser.isSet(csv);
        return c.run(args, io);
    }
    return wrongCall(io);
}

} // namespace

int wrongCall(CommandIo& io, const QString& why)
{
    if (!why.isEmpty()) {
        io.err << why << '\n';
        io.err.flush();
    }
    io.usage << usageText();
    io.usage.flush();
    return 2;
}

QString usageText()
{
    return QStringLiteral(
        "Aufruf: ravelon-db BEFEHL ...\n"
        "  create [DATEI]               legt einen leeren Kundenbestand an\n"
        "  demo [DATEI]                 legt einen Kundenbestand mit Beispieldaten an\n"
        "  overview DATEI [--rates R] [--csv]\n"
        "                               gibt die Rückvergütungsübersicht aus\n"
        "  structure DATEI ID [--rates R]\n"
        "                               gibt die Struktur eines Kunden aus\n"
        "  import ALT NEU               übernimmt die Kunden einer alten Jet-Datei\n"
        "  export DATEI                 gibt alle Kunden als CSV aus\n"
        "  backup DATEI KOPIE           legt eine Sicherungskopie an\n"
        "  restore KOPIE DATEI          ersetzt die Datei durch die Kopie und bewahrt die\n"
        "                               bisherige auf\n"
        "  backups DATEI                listet die automatischen Sicherungskopien auf\n"
        "  copy QUELLE ZIEL             kopiert alle Kunden in einen leeren Kundenbestand\n"
        "                               (eine Datei, die es nicht gibt, wird angelegt)\n"
        "  upgrade DATEI                bringt einen älteren Kundenbestand auf die aktuelle\n"
        "                               Schemaversion (eine Datei nach einer Sicherungskopie)\n"
        "  check DATEI                  prüft, ob der Kundenbestand brauchbar ist\n"
        "                               (Rückgabewert 0 oder 1, für die Überwachung)\n"
        "  -h, --help                   zeigt diese Hilfe an\n"
        "  --version                    zeigt die Version an\n"
        "R: vier Sätze in Prozent, durch Semikolon getrennt, z. B. \"7;4;3;2,5\";\n"
        "   auch --rates=R. Ohne --rates gelten die gespeicherten Sätze.\n"
        "--csv: die Übersicht als CSV statt als Text.\n"
        "Ohne DATEI legen create und demo Daten.mdb im Datenordner an\n"
        "(~/.local/share/Ravelon), in dem Ravelon sie findet.\n"
        "Statt DATEI, QUELLE oder ZIEL nennt eine Verbindungs-URI wie\n"
        "postgresql://host/datenbank?sslmode=verify-full die Tabelle Kunden auf einem\n"
        "PostgreSQL-Server: create URI legt sie in einer leeren Datenbank an,\n"
        "check URI prüft Verbindung, Tabelle, Spalten, Trigger, Rechte und Schemaversion,\n"
        "copy Daten.mdb URI bringt die Kunden auf den Server, copy URI NEU sichert sie\n"
        "in eine neue Datei. Das Passwort gehört nach ~/.pgpass, nicht in die URI.\n"
        "Nach \"--\" ist kein Argument mehr eine Option: ein Dateiname, der mit \"-\"\n"
        "beginnt, braucht davor \"--\", z. B. ravelon-db export -- -alt.mdb\n"
        "Kein Befehl überschreibt eine Datei. Rückgabewert: 0 erledigt,\n"
        "1 abgelehnt oder fehlgeschlagen, 2 falscher Aufruf.\n");
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ravelon"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ravelon"));
    QCoreApplication::setApplicationVersion(version::number());
    // Qt's own texts (file errors, the option parser's) in German, as the
    // tool's own.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    QTextStream out(stdout);
    PrefixedError prefixed;
    QTextStream err(&prefixed);
    QTextStream usage(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    usage.setEncoding(QStringConverter::Utf8);
    CommandIo io{out, err, usage};
    ErrorService errorService(err);
    messages::install(&errorService);

    const int code = runCall(QCoreApplication::arguments(), io);
    out.flush();
    err.flush();
    usage.flush();
    messages::install(nullptr);
    return code;
}
