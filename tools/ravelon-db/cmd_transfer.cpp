#include "commands.h"

int cmdImport(const QStringList&, CommandIo& io)
{
    io.err << "Dieser Befehl ist noch nicht verfügbar.\n";
    return 1;
}

int cmdExport(const QStringList&, CommandIo& io)
{
    io.err << "Dieser Befehl ist noch nicht verfügbar.\n";
    return 1;
}

int cmdBackup(const QStringList&, CommandIo& io)
{
    io.err << "Dieser Befehl ist noch nicht verfügbar.\n";
    return 1;
}
