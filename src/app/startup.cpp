#include "app/startup.h"

#include "app/outsidechanges.h"
#include "core/backup/autobackup.h"
#include "core/files/fileops.h"
#include "core/messages/catalogue.h"
#include "core/messages/messages.h"
#include "core/server/server.h"
#include "core/settings/appsettings.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/location.h"
#include "core/store/repository.h"
#include "gui/accounting/ratesload.h"
#include "gui/conversion/jetstart.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

namespace startup {
namespace {

// This program's mark of its use of the store, held for the whole run; the
// end of the process removes it.
store::UseMark& useMark()
{
    static store::UseMark mark;
    return mark;
}

const QCommandLineOption HelpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption VersionOption(QStringLiteral("version"));

// Single-dash words are taken whole, so that Qt's own options such as
// -stylesheet are never read as a row of letters holding "h".
bool parse(QCommandLineParser& parser, const QStringList& arguments)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(HelpOption);
    parser.addOption(VersionOption);
    return parser.parse(arguments);
}

} // namespace

Request earlyRequest(const QStringList& arguments)
{
    QCommandLineParser parser;
    parse(parser, arguments); // Qt's options are unknown here and left alone
    if (parser.isSet(HelpOption))
        return Request::Help;
    if (parser.isSet(VersionOption))
        return Request::Version;
    return Request::Run;
}

QString wrongCall(const QStringList& arguments)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            return parser.errorText();
        const QString name = unknown.first();
        return QStringLiteral("Unbekannte Option: %1%2")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty())
        return QStringLiteral("Ravelon nimmt keine Dateien oder Argumente an: %1")
            .arg(extra.first());
    return QString();
}

QString usageLine()
{
    return QStringLiteral("Aufruf: ravelon [--help] [--version]\n");
}

QString helpText(const QStringList& storeFolders)
{
    QString folders;
    for (const QString& folder : storeFolders)
        folders += QStringLiteral("  ") + QDir::toNativeSeparators(folder) + QLatin1Char('\n');
    return usageLine() +
           QStringLiteral(
               "Kundendatei, Werbestruktur und Rückvergütung.\n"
               "\n"
               "  -h, --help     zeigt diese Hilfe an\n"
               "  --version      zeigt die Version an\n"
               "Daneben gelten die Optionen von Qt, etwa -platform und -style.\n"
               "\n"
               "Die Kundendatei Daten.mdb wird in diesen Ordnern gesucht, der erste Fund gilt:\n") +
           folders +
           QStringLiteral(
               "Ein Programm im installierten bin-Ordner sucht nur im Datenordner\n"
               "(~/.local/share/Ravelon). Findet Ravelon die Datei nirgends, fragt es, ob im\n"
               "Datenordner eine neue, leere Kundendatei angelegt werden soll; dasselbe tut\n"
               "\"ravelon-db create\", eine mit Beispieldaten legt \"ravelon-db demo\" an.\n"
               "\n"
               "Nennt die Datei Datenbank.ini neben Ravelon.ini unter dem Schlüssel Server einen\n"
               "PostgreSQL-Server (eine Verbindungs-URI wie postgresql://host/datenbank), liegen\n"
               "die Kunden in dessen Datenbank; Daten.mdb wird dann nicht gesucht.\n");
}

QString readOnlyWarning(const QString& path)
{
    const store::Result writable = store::writeProblem(path);
    if (writable)
        return QString();
    const QString& problem = writable.error.description;
    return QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2 Die Kunden können "
                          "angesehen, aber nicht geändert werden.")
        .arg(QDir::toNativeSeparators(path), problem);
}

QString firstStartQuestion(const QString& folder)
{
    return QStringLiteral("Es gibt noch keine Kundendatei Daten.mdb. Soll im Datenordner %1 eine "
                          "neue, leere Kundendatei angelegt werden ?")
        .arg(QDir::toNativeSeparators(folder));
}

namespace {

// The path as one word of a shell command: as it is when it holds nothing a
// shell would take apart, otherwise in single quotes.
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString readableWarning(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const bool file = fileops::othersMayRead(path);
    const bool inFolder = fileops::othersMayRead(folder);
    if (!file && !inFolder)
        return QString();
    QStringList commands;
    if (inFolder)
        commands << QStringLiteral("chmod 700 ") + shellWord(folder);
    if (file)
        commands << QStringLiteral("chmod 600 ") + shellWord(path);
    const QString what =
        file
            ? QStringLiteral("die Kundendatei %1").arg(QDir::toNativeSeparators(path))
            : QStringLiteral("den Ordner %1 der Kundendatei").arg(QDir::toNativeSeparators(folder));
    return QStringLiteral("Andere Benutzer dieses Rechners können %1 lesen. Der Befehl\n\n%2\n\n"
                          "im Terminal erlaubt den Zugriff nur noch Ihnen. Dieser Hinweis "
                          "erscheint nur einmal.")
        .arg(what, commands.join(QStringLiteral(" && ")));
}

QString readableWarnedFileName()
{
    return QFileInfo(appsettings::fileName()).dir().filePath(QStringLiteral("Zugriffswarnung.txt"));
}

namespace {

// The stores whose warning has been shown, by their canonical paths.
QStringList warnedStores()
{
    QFile f(readableWarnedFileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    constexpr qint64 MostRead = 1024 * 1024;
    QStringList paths = QString::fromUtf8(f.read(MostRead)).split(QLatin1Char('\n'));
    paths.removeAll(QString());
    return paths;
}

// Keeps the list; a list that cannot be written only brings the warning
// again at the next start.
void storeWarned(const QStringList& paths)
{
    const QString file = readableWarnedFileName();
    if (fileops::makePrivateFolder(QFileInfo(file).absolutePath()) == 0)
        fileops::writePrivateFile(file,
                                  (paths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// Shows the warning about a store that others can read once for its path.
// A store that has been made private again is taken off the list, so that it
// is named again should it become readable once more.
void warnIfReadable(const QString& path)
{
    const QString key = QFileInfo(path).canonicalFilePath();
    QStringList warned = warnedStores();
    const QString warning = readableWarning(path);
    if (warning.isEmpty()) {
        if (warned.removeAll(key) > 0)
            storeWarned(warned);
        return;
    }
    if (warned.contains(key))
        return;
    messages::show(warning, messages::Icon::Warning);
    warned << key;
    storeWarned(warned);
}

// What came of the question of a start that found no store.
enum class NewStore
{
    Declined,
    Made,
    Failed // the reason has been shown
};

// Asks whether a new, empty store is to be made at path, and makes it (its
// folder too, the user's alone) on "Ja".
NewStore offerNewStore(const QString& folder, const QString& path)
{
    if (messages::show(firstStartQuestion(folder), messages::Icon::Question,
                       messages::Buttons::YesNo) != messages::Answer::Yes)
        return NewStore::Declined;
    QString error;
    if (const int systemError = fileops::makePrivateFolder(folder)) {
        error = messages::text::cannotCreate(QDir::toNativeSeparators(path),
                                             fileops::reasonOf(systemError));
    } else {
        const store::Result made = store::createStoreFile(path);
        if (made)
            return NewStore::Made;
        error = made.error.description;
    }
    messages::show(error + QStringLiteral(" Programm wird beendet !"), messages::Icon::Critical);
    return NewStore::Failed;
}

// Takes the other desks' changes while the store is a server's. It belongs
// to the application object, which deletes it at the end of the run at the
// latest.
QPointer<OutsideChangeFollower>& follower()
{
    static QPointer<OutsideChangeFollower> shared;
    return shared;
}

void stopFollowing()
{
    delete follower().data();
}

// The message of a server that could not be reached at the start, which
// offers to try again.
QString unreachableText(const store::OpenResult& result)
{
    return result.reason + QStringLiteral("\n\nOhne den Server kann Ravelon nicht arbeiten. "
                                          "\"Wiederholen\" versucht es noch einmal, \"Beenden\" "
                                          "beendet das Programm.");
}

// Opens the server's store; while the server cannot be reached, the user
// may try again. Null when the program is to end, the message shown.
std::unique_ptr<store::Backend> openServer(const QString& uri)
{
    for (;;) {
        store::OpenResult result;
        if (std::unique_ptr<store::Backend> backend = server::openServer(uri, result))
            return backend;
        if (!result.unreachable) {
            messages::show(openFailureText(result), messages::Icon::Critical);
            return nullptr;
        }
        if (messages::show(unreachableText(result), messages::Icon::Warning,
                           messages::Buttons::RetryQuit) != messages::Answer::Retry)
            return nullptr;
    }
}

bool startOnServer(const QString& uri)
{
    store::repository().close();
    std::unique_ptr<store::Backend> backend = openServer(uri);
    if (!backend)
        return false;
    const QString name = backend->name();
    if (const store::Result opened = store::repository().open(std::move(backend)); !opened) {
        messages::show(QStringLiteral("Die Kunden der Datenbank %1 konnten nicht gelesen werden: "
                                      "%2 Programm wird beendet !")
                           .arg(name, opened.error.description),
                       messages::Icon::Critical);
        return false;
    }
    follower() = new OutsideChangeFollower(QCoreApplication::instance());
    LoadSettings();
    return true;
}

} // namespace

bool start(const QString& folder)
{
    useMark().release();
    stopFollowing();
    // Datenbank.ini names a server: then the store is its database, and no
    // Daten.mdb is looked for.
    const QString uri = appsettings::serverUri();
    settingsview::showNotice();
    if (!uri.isEmpty())
        return startOnServer(uri);
    store::OpenResult result = OpenDatenbank(folder);
    if (result.status == store::OpenStatus::Missing) {
        switch (offerNewStore(folder, result.path)) {
        case NewStore::Declined:
            break;
        case NewStore::Made:
            result = OpenDatenbank(folder);
            break;
        case NewStore::Failed:
            return false;
        }
    }
    if (result.status == store::OpenStatus::JetFormat)
        result = offerJetConversion(result, folder);
    if (result.status != store::OpenStatus::Ok) {
        messages::show(openFailureText(result), messages::Icon::Critical);
        return false;
    }
    const QString readOnly = readOnlyWarning(result.path);
    if (!readOnly.isEmpty())
        messages::show(readOnly, messages::Icon::Warning);
    warnIfReadable(result.path);
    // Other programs on the same file are named; this one works on, each
    // save checked against what the file holds.
    useMark().take(result.path);
    if (const std::optional<QString> holders = store::inUseBy(result.path, &useMark()))
        messages::show(store::inUseNotice(result.path, *holders), messages::Icon::Information);
    if (const QString misfits = store::misfitReport(result.path, store::repository().misfits());
        !misfits.isEmpty())
        messages::show(misfits, messages::Icon::Warning);
    // A failed daily backup is tried again at the next start. A store that
    // cannot be written cannot change either: it gets no backup, and no
    // second warning.
    if (store::Result daily =
            readOnly.isEmpty() ? autobackup::makeDailyIfDue(result.path) : store::Result::done();
        !daily)
        messages::show(QStringLiteral("Die tägliche Sicherungskopie konnte nicht angelegt werden; "
                                      "beim nächsten Start wird es erneut versucht.\n\n%1")
                           .arg(daily.error.description),
                       messages::Icon::Warning);
    LoadSettings();
    return true;
}

void finish()
{
    stopFollowing();
    useMark().release();
}

QString useMarkPath()
{
    return useMark().path();
}

} // namespace startup
