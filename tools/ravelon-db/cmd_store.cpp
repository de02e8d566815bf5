#include "commands.h"
#include "stores.h"

#include "core/files/fileops.h"
#include "core/server/server.h"
#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/location.h"
#include "core/store/sampledata.h"
#include "core/store/schemaversion.h"

#include <QDir>

namespace {

// The file of the call, or Daten.mdb in the data folder (made if need be),
// where Ravelon finds it; empty after a message.
QString targetOf(const QStringList& args, CommandIo& io)
{
    if (!args.isEmpty())
        return args[0];
    const QString folder = store::dataFolder();
    if (folder.isEmpty()) {
        io.err << "Es gibt keinen Datenordner: der Ordner des Benutzers ist unbekannt.\n";
        return QString();
    }
    if (fileops::makePrivateFolder(folder) != 0) {
        io.err << QStringLiteral("Der Datenordner %1 kann nicht angelegt werden.")
                      .arg(QDir::toNativeSeparators(folder))
               << '\n';
        return QString();
    }
    return store::findDatenbank(folder);
}

// The table Kunden in an empty database of the server.
int createOnServer(const QString& uri, CommandIo& io)
{
    if (const store::Result made = server::createServerTable(uri); !made) {
        io.err << made.error.description << '\n';
        return 1;
    }
    io.out << QStringLiteral("Die Tabelle Kunden ist in der Datenbank %1 angelegt "
                             "(Schemaversion %2).")
                  .arg(stores::shown(uri))
                  .arg(store::schema::Current)
           << '\n';
    return 0;
}

// The demonstration customers in the server's empty table, made first when
// the database has none.
int demoOnServer(const QString& uri, CommandIo& io)
{
    store::OpenResult result;
    std::unique_ptr<store::Backend> backend = server::openServer(uri, result);
    if (!backend) {
        if (!server::createServerTable(uri)) {
            io.err << result.reason << '\n';
            return 1;
        }
        backend = server::openServer(uri, result);
        if (!backend) {
            io.err << result.reason << '\n';
            return 1;
        }
    }
    const store::Result written = backend->insertAll(sampledata::demoCustomers());
    switch (written.outcome) {
    case store::Outcome::Done:
        return 0;
    case store::Outcome::NotEmpty:
        io.err << QStringLiteral("Auf dem Server %1 gibt es schon Kunden; demo schreibt nur in "
                                 "eine leere Tabelle Kunden.")
                      .arg(stores::shown(uri))
               << '\n';
        return 1;
    default:
        io.err << QStringLiteral("Die Beispieldaten können nicht auf den Server %1 geschrieben "
                                 "werden: %2")
                      .arg(stores::shown(uri), written.error.description)
               << '\n';
        return 1;
    }
}

int createWith(const QStringList& args, CommandIo& io, bool withDemo)
{
    if (!args.isEmpty() && stores::isServer(args[0]))
        return withDemo ? demoOnServer(args[0], io) : createOnServer(args[0], io);
    const QString path = targetOf(args, io);
    if (path.isEmpty() || stores::refuseFolder(path, io) || refuseInUse(path, io))
        return 1;
    const store::Result made =
        withDemo ? sampledata::createDemoStore(path) : store::createStoreFile(path);
    if (!made) {
        io.err << made.error.description << '\n';
        return 1;
    }
    if (!stores::indexNewFile(path, io))
        return 1;
    if (!withDemo)
        io.out << QStringLiteral("Die Datei %1 ist angelegt (Schemaversion %2).")
                      .arg(QDir::toNativeSeparators(path))
                      .arg(store::schema::Current)
               << '\n';
    else if (args.isEmpty())
        io.out << QDir::toNativeSeparators(path) << '\n';
    return 0;
}

} // namespace

bool refuseInUse(const QString& storePath, CommandIo& io)
{
    const std::optional<QString> holders = store::inUseBy(storePath);
    if (!holders)
        return false;
    io.err << store::inUseRefusal(storePath, *holders) << '\n';
    return true;
}

int cmdCreate(const QStringList& args, CommandIo& io)
{
    return createWith(args, io, false);
}

int cmdDemo(const QStringList& args, CommandIo& io)
{
    return createWith(args, io, true);
}
