#include "commands.h"

#include "core/messages/messages.h"
#include "core/store/location.h"
#include "core/version/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

enum Option : unsigned
{
    NoOptions = 0,
    RatesOption = 1,
    CsvOption = 2,
    CrlfOption = 4,
    DryRunOption = 8,
    DateOption = 16,
    MinimumOption = 32,
    PdfOption = 64,
    IbanOption = 128,
    BicOption = 256,
    InhaberOption = 512,
    EigenOption = 1024
};

struct Command
{
    const char* name;
    int minArguments;
    int maxArguments;
    int fileArguments; // the first arguments that name files
    unsigned options;
    int (*run)(const QStringList&, CommandIo&);
    // The line of the usage after the command's name, what it does (one to
    // three lines of the usage), and what each required argument is called
    // when it is missing.
    const char* synopsis;
    const char* description[3];
    const char* required[2];
};

const Command commands[] = {
    {"create",
     0,
     1,
     1,
     NoOptions,
     cmdCreate,
     "[DATEI]",
     {"legt einen leeren Kundenbestand an"},
     {}},
    {"demo",
     0,
     1,
     1,
     NoOptions,
     cmdDemo,
     "[DATEI]",
     {"legt einen Kundenbestand mit Beispieldaten an"},
     {}},
    {"overview",
     1,
     1,
     1,
     RatesOption | CsvOption | CrlfOption,
     cmdOverview,
     "DATEI [--rates R] [--csv] [--crlf]",
     {"gibt die Rückvergütungsübersicht aus"},
     {"die Datei"}},
    {"structure",
     2,
     2,
     1,
     RatesOption | CrlfOption,
     cmdStructure,
     "DATEI KUNDE [--rates R] [--crlf]",
     {"gibt die Struktur eines Kunden aus; KUNDE ist", "seine Kundennummer (z. B. K-1001) oder",
      "seine Interne ID (eine ganze Zahl)"},
     {"die Datei", "der Kunde"}},
    {"import",
     2,
     2,
     2,
     NoOptions,
     cmdImport,
     "ALT NEU",
     {"übernimmt die Kunden einer alten Jet-Datei"},
     {"die alte Datei", "die neue Datei"}},
    {"export",
     1,
     1,
     1,
     NoOptions,
     cmdExport,
     "DATEI",
     {"gibt alle Kunden als CSV aus"},
     {"die Datei"}},
    {"backup",
     2,
     2,
     2,
     NoOptions,
     cmdBackup,
     "DATEI KOPIE",
     {"legt eine Sicherungskopie an"},
     {"die Datei", "die Sicherungskopie"}},
    {"restore",
     2,
     2,
     2,
     NoOptions,
     cmdRestore,
     "KOPIE DATEI",
     {"ersetzt die Datei durch die Kopie und bewahrt die", "bisherige auf"},
     {"die Sicherungskopie", "die Datei"}},
    {"backups",
     1,
     1,
     1,
     NoOptions,
     cmdBackups,
     "DATEI",
     {"listet die automatischen Sicherungskopien auf"},
     {"die Datei"}},
    {"copy",
     2,
     2,
     2,
     NoOptions,
     cmdCopy,
     "QUELLE ZIEL",
     {"kopiert alle Kunden in einen leeren Kundenbestand",
      "(eine Datei, die es nicht gibt, wird angelegt)"},
     {"die Quelle", "das Ziel"}},
    {"upgrade",
     1,
     1,
     1,
     NoOptions,
     cmdUpgrade,
     "DATEI",
     {"bringt einen älteren Kundenbestand auf die aktuelle",
      "Schemaversion (eine Datei nach einer Sicherungskopie)"},
     {"die Datei"}},
    {"check",
     1,
     1,
     1,
     NoOptions,
     cmdCheck,
     "DATEI",
     {"prüft, ob der Kundenbestand brauchbar ist", "(Rückgabewert 0 oder 1, für die Überwachung)"},
     {"die Datei"}},
    {"settle",
     1,
     1,
     1,
     RatesOption | DryRunOption | DateOption | MinimumOption,
     cmdSettle,
     "DATEI [--dry-run] [--date TT.MM.JJJJ] [--rates R] [--minimum BETRAG]",
     {"bucht einen Auszahlungslauf und zahlt aus, was", "fällig ist; mit --dry-run nur zur Probe"},
     {"die Datei"}},
    {"runs",
     1,
     1,
     1,
     NoOptions,
     cmdRuns,
     "DATEI",
     {"listet die Auszahlungsläufe auf"},
     {"die Datei"}},
    {"statement",
     2,
     3,
     1,
     PdfOption | CrlfOption,
     cmdStatement,
     "DATEI LAUF [KUNDE] [--pdf PDF] [--crlf]",
     {"gibt die Abrechnungen eines Laufs aus, mit KUNDE",
      "nur die eines Empfängers, mit --pdf als PDF-Datei"},
     {"die Datei", "der Lauf"}},
    {"payouts",
     2,
     2,
     1,
     CsvOption | CrlfOption,
     cmdPayouts,
     "DATEI LAUF [--csv] [--crlf]",
     {"gibt die Auszahlungen eines Laufs aus"},
     {"die Datei", "der Lauf"}},
    {"cancel",
     2,
     2,
     1,
     DateOption,
     cmdCancel,
     "DATEI LAUF [--date TT.MM.JJJJ]",
     {"storniert den Lauf, der storniert werden kann:",
      "den letzten, der weder storniert noch selbst", "ein Storno ist"},
     {"die Datei", "der Lauf"}},
    {"bank",
     1,
     2,
     1,
     IbanOption | BicOption | InhaberOption | EigenOption,
     cmdBank,
     "DATEI KUNDE|--eigen [--iban IBAN] [--bic BIC] [--inhaber NAME]",
     {"zeigt die Bankverbindung eines Kunden oder mit",
      "--eigen das eigene Konto; mit --iban, --bic", "oder --inhaber ändert es sie"},
     {"die Datei", "der Kunde"}},
    {"transfers",
     3,
     3,
     1,
     DateOption,
     cmdTransfers,
     "DATEI LAUF XML [--date TT.MM.JJJJ]",
     {"schreibt die SEPA-Überweisungsdatei eines Laufs", "(pain.001.001.09) in die neue Datei XML"},
     {"die Datei", "der Lauf"}},
};

const Command* commandNamed(const QString& name)
{
    for (const Command& c : commands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// The command's lines of the usage: its name and arguments, then what it
// does in the column of the descriptions.
QString commandUsage(const Command& c)
{
    constexpr qsizetype Column = 31;
    const QString call =
        QStringLiteral("  %1 %2").arg(QLatin1String(c.name), QString::fromUtf8(c.synopsis));
    QString text = call.size() < Column ? call.leftJustified(Column) : call + QLatin1Char('\n');
    for (int i = 0; i < 3 && c.description[i]; ++i) {
        if (i > 0 || call.size() >= Column)
            text += QString(Column, QLatin1Char(' '));
        text += QString::fromUtf8(c.description[i]) + QLatin1Char('\n');
    }
    return text;
}

// The usage of one command alone, for a wrong call of it.
QString shortUsage(const Command& c)
{
    QString text = QStringLiteral("Aufruf: ravelon-db %1 %2\n")
                       .arg(QLatin1String(c.name), QString::fromUtf8(c.synopsis));
    for (int i = 0; i < 3 && c.description[i]; ++i)
        text += QStringLiteral("  ") + QString::fromUtf8(c.description[i]) + QLatin1Char('\n');
    return text + QStringLiteral("Alle Befehle und Optionen: ravelon-db --help\n");
}

// The short usage of the tool when no known command was given: the names of
// the commands, in lines that fit a terminal.
QString commandList()
{
    QString text = QStringLiteral("Aufruf: ravelon-db BEFEHL ...\n");
    QString line = QStringLiteral("Befehle:");
    for (const Command& c : commands) {
        const QString name = QLatin1String(c.name);
        if (line.size() + name.size() + 2 > 78) {
            text += line + QLatin1Char('\n');
            line = QStringLiteral("        ");
        }
        line += QLatin1Char(' ') + name +
                (&c == std::end(commands) - 1 ? QString() : QStringLiteral(","));
    }
    return text + line + QStringLiteral("\nAlle Befehle und Optionen: ravelon-db --help\n");
}

// Why the arguments do not fit the command, naming what is missing or too
// much; empty when they fit.
QString argumentsMismatch(const Command& c, const QStringList& args)
{
    if (args.size() > c.maxArguments)
        return QStringLiteral("Zu viele Angaben für %1: %2")
            .arg(QLatin1String(c.name), args.mid(c.maxArguments).join(QLatin1Char(' ')));
    QStringList missing;
    for (qsizetype i = args.size(); i < c.minArguments; ++i)
        missing << QString::fromUtf8(c.required[i]);
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("Dem Befehl %1 %2 %3.")
        .arg(QLatin1String(c.name),
             missing.size() == 1 ? QStringLiteral("fehlt") : QStringLiteral("fehlen"),
             missing.join(QStringLiteral(" und ")));
}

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

// Whether the call asks for a PDF file: --pdf among its options.
bool wantsPdf(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        if (a[0] != '-')
            continue;
        a += a[1] == '-' ? 2 : 1;
        if (std::strncmp(a, "pdf", 3) == 0 && (a[3] == '\0' || a[3] == '='))
            return true;
    }
    return false;
}

// A PDF file is drawn with the fonts of Qt Gui, which needs its application
// object; no window is ever shown, so it runs on the offscreen platform, with
// or without a display. Every other call goes without Qt Gui.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    if (!wantsPdf(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int runCall(const QStringList& arguments, CommandIo& io)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption showVersion(QStringLiteral("version"));
    const QCommandLineOption rates(QStringLiteral("rates"), QString(), QStringLiteral("R"));
    const QCommandLineOption csv(QStringLiteral("csv"));
    const QCommandLineOption crlf(QStringLiteral("crlf"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption date(QStringLiteral("date"), QString(), QStringLiteral("TT.MM.JJJJ"));
    const QCommandLineOption minimum(QStringLiteral("minimum"), QString(),
                                     QStringLiteral("BETRAG"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QString(), QStringLiteral("PDF"));
    const QCommandLineOption iban(QStringLiteral("iban"), QString(), QStringLiteral("IBAN"));
    const QCommandLineOption bic(QStringLiteral("bic"), QString(), QStringLiteral("BIC"));
    const QCommandLineOption inhaber(QStringLiteral("inhaber"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption eigen(QStringLiteral("eigen"));
    QCommandLineParser parser;
    // "-alt.mdb" is one unknown option, not a row of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, showVersion, rates, csv, crlf, dryRun, date, minimum, pdf, iban, bic,
                       inhaber, eigen});
    const bool parsed = parser.parse(arguments);
    QStringList args = parser.positionalArguments();
    const QString name = args.isEmpty() ? QString() : args.takeFirst();
    const Command* command = commandNamed(name);
    // A wrong call of a known command is followed by that command's usage.
    if (command)
        io.command = name;
    if (!parsed) {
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
    if (name.isEmpty()) {
        // Called without anything: the whole usage shows the way.
        io.err << "Es fehlt der Befehl.\n";
        io.err.flush();
        io.usage << usageText();
        return 2;
    }
    if (!command) {
        // A command written with capitals gets the usage of the one meant.
        for (const Command& c : commands) {
            if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                io.command = QLatin1String(c.name);
        }
        return wrongCall(io, QStringLiteral("Unbekannter Befehl: ") + name);
    }
    const Command& c = *command;
    if (const QString mismatch = argumentsMismatch(c, args); !mismatch.isEmpty())
        return wrongCall(io, mismatch);
    const std::pair<const QCommandLineOption*, unsigned> checked[] = {
        {&rates, RatesOption},     {&csv, CsvOption},    {&crlf, CrlfOption},
        {&dryRun, DryRunOption},   {&date, DateOption},  {&minimum, MinimumOption},
        {&pdf, PdfOption},         {&iban, IbanOption},  {&bic, BicOption},
        {&inhaber, InhaberOption}, {&eigen, EigenOption}};
    for (const auto& [option, bit] : checked) {
        const QString optionKey = option->names().first();
        if (parser.isSet(*option) && !(c.options & bit))
            return wrongCall(io, QStringLiteral("Der Befehl %1 kennt die Option %2 nicht.")
                                     .arg(name, optionName(optionKey)));
        if (parser.optionNames().count(optionKey) > 1)
            return wrongCall(
                io,
                QStringLiteral("Die Option %1 ist mehrfach angegeben.").arg(optionName(optionKey)));
    }
    for (int i = 0; i < c.fileArguments && i < args.size(); ++i) {
        if (args[i].isEmpty())
            return wrongCall(io, QStringLiteral("Der Dateiname ist leer."));
    }
    if (parser.isSet(pdf) && parser.value(pdf).isEmpty())
        return wrongCall(io, QStringLiteral("Der Dateiname ist leer."));
    if (parser.isSet(rates))
        io.rates = parser.value(rates);
    io.csv = parser.isSet(csv);
    io.crlf = parser.isSet(crlf);
    io.dryRun = parser.isSet(dryRun);
    if (parser.isSet(date))
        io.date = parser.value(date);
    if (parser.isSet(minimum))
        io.minimum = parser.value(minimum);
    if (parser.isSet(pdf))
        io.pdf = parser.value(pdf);
    if (parser.isSet(iban))
        io.iban = parser.value(iban);
    if (parser.isSet(bic))
        io.bic = parser.value(bic);
    if (parser.isSet(inhaber))
        io.inhaber = parser.value(inhaber);
    io.eigen = parser.isSet(eigen);
    return c.run(args, io);
}

} // namespace

int wrongCall(CommandIo& io, const QString& why)
{
    if (!why.isEmpty()) {
        io.err << why << '\n';
        io.err.flush();
    }
    const Command* command = commandNamed(io.command);
    io.usage << (command ? shortUsage(*command) : commandList());
    io.usage.flush();
    return 2;
}

QString usageText()
{
    QString commandLines;
    for (const Command& c : commands)
        commandLines += commandUsage(c);
    return QStringLiteral("Aufruf: ravelon-db BEFEHL ...\n") + commandLines +
           QStringLiteral(
               "  -h, --help                   zeigt diese Hilfe an\n"
               "  --version                    zeigt die Version an\n"
               "R: vier Sätze in Prozent, durch Semikolon getrennt, z. B. \"7;4;3;2,5\";\n"
               "   auch --rates=R. Ohne --rates gelten die gespeicherten Sätze.\n"
               "--csv: die Übersicht oder die Auszahlungen als CSV statt als Text.\n"
               "--crlf: der Bericht Byte für Byte wie in der Vorschau (Zeilenende CR LF,\n"
               "   keines nach der letzten Zeile); ohne --crlf endet jede Zeile mit LF.\n"
               "KUNDE: die Kundennummer (z. B. K-1001) oder die Interne ID; eine ganze\n"
               "   Zahl ist immer die Interne ID.\n"
               "LAUF: die Nummer eines Auszahlungslaufs, wie runs sie zeigt.\n"
               "--dry-run: settle rechnet den Lauf durch, zeigt ihn und bucht nichts.\n"
               "--date TT.MM.JJJJ: das Datum des Laufs, ohne die Option der heutige Tag;\n"
               "   es darf nicht vor dem des letzten Laufs liegen.\n"
               "--minimum BETRAG: der Mindestbetrag einer Auszahlung in Euro, z. B. 25 oder\n"
               "   12,50, für diesen Lauf statt des gespeicherten; der Lauf hält ihn fest.\n"
               "--pdf PDF: die Abrechnungen in eine neue PDF-Datei, mit dem Seitenformat\n"
               "   des Druckers und jeder Empfänger auf eigener Seite.\n"
               "--iban, --bic, --inhaber: die Bankverbindung, die bank speichert; die IBAN\n"
               "   darf Leerzeichen und Kleinbuchstaben haben, eine falsche wird abgelehnt.\n"
               "   Alle drei leer (--iban \"\" --inhaber \"\") entfernen sie.\n"
               "--date bei transfers: der gewünschte Ausführungstag, ohne die Option der\n"
               "   nächste Bankarbeitstag. Auszahlungen ohne Bankverbindung bleiben draußen\n"
               "   und werden genannt; dieselbe Datei lässt sich später wieder erstellen.\n"
               "settle und cancel schreiben nicht, solange ein Programm die Datei geöffnet\n"
               "hat; auf einem Server nicht, solange ein anderer Platz einen Lauf bucht.\n"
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
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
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
