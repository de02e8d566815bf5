#include "commands.h"

#include "core/exchange/transfer.h"
#include "core/import/conversion.h"

#include <QFileDevice>

int cmdImport(const QStringList& args, CommandIo& io)
{
    if (args.size() != 2) {
        io.err << usageText();
        return 2;
    }
    const import::Outcome o = import::importJetFile(args[0], args[1]);
    if (!o.ok) {
        for (const QString& problem : o.problems)
            io.err << problem << '\n';
        io.err << "Es wurde nichts übernommen.\n";
        return 1;
    }
    io.out << o.report;
    return 0;
}

int cmdExport(const QStringList& args, CommandIo& io)
{
    if (args.size() != 1) {
        io.err << usageText();
        return 2;
    }
    io.out.flush();
    QIODevice* device = io.out.device();
    QString error;
    bool ok = device && transfer::exportCsv(args[0], *device, &error);
    if (auto* file = qobject_cast<QFileDevice*>(device))
        ok = file->flush() && ok;
    if (!ok) {
        io.err << (error.isEmpty() ? QStringLiteral("Die Ausgabe kann nicht geschrieben werden.")
                                   : error)
               << '\n';
        return 1;
    }
    return 0;
}

int cmdBackup(const QStringList& args, CommandIo& io)
{
    if (args.size() != 2) {
        io.err << usageText();
        return 2;
    }
    QString error;
    if (!transfer::backupStore(args[0], args[1], &error)) {
        io.err << error << '\n';
        return 1;
    }
    return 0;
}
