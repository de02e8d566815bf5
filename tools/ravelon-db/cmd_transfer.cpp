#include "commands.h"

#include "core/exchange/transfer.h"
#include "core/files/fileops.h"
#include "core/import/conversion.h"
#include "core/messages/catalogue.h"

#include <QFileDevice>

int cmdImport(const QStringList& args, CommandIo& io)
{
    // The report goes out before the new store takes its name: when it
    // cannot be written, nothing is taken over.
    const auto deliver = [&io](const QString& report, QString* why) {
        io.out << report;
        io.out.flush();
        if (io.out.status() == QTextStream::Ok)
            return true;
        const auto* file = qobject_cast<const QFileDevice*>(io.out.device());
        *why = file ? fileops::reasonOf(*file) : messages::text::outputNotWritable();
        return false;
    };
    const import::Outcome o = import::importJetFile(args[0], args[1], deliver);
    if (!o.ok) {
        for (const QString& problem : o.problems)
            io.err << problem << '\n';
        io.err << "Es wurde nichts übernommen.\n";
        return 1;
    }
    return 0;
}

int cmdExport(const QStringList& args, CommandIo& io)
{
    io.out.flush();
    QIODevice* device = io.out.device();
    QString error;
    bool ok = device && transfer::exportCsv(args[0], *device, &error);
    if (auto* file = qobject_cast<QFileDevice*>(device))
        ok = file->flush() && ok;
    if (!ok) {
        io.err << (error.isEmpty() ? messages::text::outputNotWritable() : error) << '\n';
        return 1;
    }
    return 0;
}

int cmdBackup(const QStringList& args, CommandIo& io)
{
    QString error;
    if (!transfer::backupStore(args[0], args[1], &error)) {
        io.err << error << '\n';
        return 1;
    }
    return 0;
}
