#include "commands.h"

int cmdOverview(const QStringList&, CommandIo& io)
{
    io.err << "Dieser Befehl ist noch nicht verfügbar.\n";
    return 1;
}

int cmdStructure(const QStringList&, CommandIo& io)
{
    io.err << "Dieser Befehl ist noch nicht verfügbar.\n";
    return 1;
}
