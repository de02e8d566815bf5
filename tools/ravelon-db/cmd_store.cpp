#include "commands.h"

#include "core/store/database.h"
#include "core/store/sampledata.h"

#include <QDir>

namespace {

int createWith(const QStringList& args, CommandIo& io, bool withDemo)
{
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

int cmdCreate(const QStringList& args, CommandIo& io)
{
    return createWith(args, io, false);
}

int cmdDemo(const QStringList& args, CommandIo& io)
{
    return createWith(args, io, true);
}
