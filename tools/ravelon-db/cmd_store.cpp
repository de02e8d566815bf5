#include "commands.h"

#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/location.h"
#include "core/store/sampledata.h"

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
    if (!QDir().mkpath(folder)) {
        io.err << QStringLiteral("Der Datenordner %1 kann nicht angelegt werden.")
                      .arg(QDir::toNativeSeparators(folder))
               << '\n';
        return QString();
    }
    return store::findDatenbank(folder);
}

int createWith(const QStringList& args, CommandIo& io, bool withDemo)
{
    const QString path = targetOf(args, io);
    if (path.isEmpty() || refuseInUse(path, io))
        return 1;
    QString error;
    const bool ok =
        withDemo ? sampledata::createDemoStore(path, &error) : store::createStoreFile(path, &error);
    if (!ok) {
        io.err << error << '\n';
        return 1;
    }
    if (args.isEmpty())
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
