#include "commands.h"

#include "core/store/database.h"
#include "core/store/inusemark.h"
#include "core/store/sampledata.h"

#include <QDir>

namespace {

int createWith(const QStringList& args, CommandIo& io, bool withDemo)
{
    if (refuseInUse(args[0], io))
        return 1;
    QString error;
    const bool ok = withDemo ? sampledata::createDemoStore(args[0], &error)
                             : store::createStoreFile(args[0], &error);
    if (!ok) {
        io.err << error << '\n';
        return 1;
    }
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
