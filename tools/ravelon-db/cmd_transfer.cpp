#include "commands.h"
#include "stores.h"

#include "core/exchange/transfer.h"
#include "core/files/fileops.h"
#include "core/import/conversion.h"
#include "core/import/oldfileread.h"
#include "core/messages/catalogue.h"

#include <QEventLoop>
#include <QFileDevice>
#include <QFileInfo>
#include <QTimer>

namespace {

// Tests make the reader's time limit shorter through the environment; it
// cannot be made longer.
void takeShorterTimeLimit()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("RAVELON_TEST_READ_SECONDS", &ok);
    import::ReadLimits limits = import::readLimits();
    if (ok && seconds > 0 && seconds < limits.seconds) {
        limits.seconds = seconds;
        import::setReadLimits(limits);
    }
}

// How often a long import says how far it has come: once a second, more
// often only for tests.
int progressIntervalMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("RAVELON_TEST_PROGRESS_MS", &ok);
    return ok && ms > 0 && ms < 1000 ? ms : 1000;
}

// Waits for the reading of the old file and, once a second, says how far it
// has come, so that a long import shows that it is working.
void waitShowingProgress(import::OldFileRead& read, QTextStream& err)
{
    QEventLoop loop;
    QObject::connect(&read, &import::OldFileRead::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        err << QStringLiteral("… %1 Zeilen gelesen").arg(read.rowsRead()) << '\n';
        err.flush();
    });
    tick.start(progressIntervalMs());
    if (!read.isFinished())
        loop.exec();
}

int exportFromServer(const QString& uri, CommandIo& io)
{
    QVector<Kundensatz> rows;
    store::LoadDetail detail;
    if (!stores::readAll(uri, QStringLiteral("ravelon-db-export"), rows, detail, io))
        return 1;
    io.out.flush();
    QIODevice* device = io.out.device();
    const QByteArray bytes = transfer::customersCsv(rows);
    bool ok = device && device->write(bytes) == bytes.size();
    auto* file = qobject_cast<QFileDevice*>(device);
    if (file)
        ok = file->flush() && ok;
    if (!ok) {
        io.err << (file && file->error() != QFileDevice::NoError
                       ? QStringLiteral("Die Ausgabe kann nicht geschrieben werden: %1")
                             .arg(fileops::reasonOf(*file))
                       : messages::text::outputNotWritable())
               << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int cmdImport(const QStringList& args, CommandIo& io)
{
    if (stores::isServer(args[0]))
        return stores::refuseServer(
            QStringLiteral("import liest eine alte Jet-Datei, keinen Server: %1")
                .arg(stores::shown(args[0])),
            io);
    if (stores::isServer(args[1]))
        return stores::refuseServer(
            QStringLiteral("import legt eine neue Datei an, nicht die Kunden auf einem Server. "
                           "Übernehmen Sie die alte Datei in eine neue und kopieren Sie diese "
                           "dann mit \"ravelon-db copy NEU URI\" auf den Server %1.")
                .arg(stores::shown(args[1])),
            io);
    if (stores::refuseFolder(args[0], io) || stores::refuseFolder(args[1], io) ||
        refuseInUse(args[1], io))
        return 1;
    takeShorterTimeLimit();
    const auto showProgress = [&io](import::OldFileRead& read) {
        waitShowingProgress(read, io.err);
    };
    import::installReadWaiter(showProgress);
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
    if (!stores::indexNewFile(args[1], io)) {
        io.err << "Es wurde nichts übernommen.\n";
        return 1;
    }
    return 0;
}

int cmdExport(const QStringList& args, CommandIo& io)
{
    if (stores::isServer(args[0]))
        return exportFromServer(args[0], io);
    if (stores::refuseFolder(args[0], io))
        return 1;
    io.out.flush();
    QIODevice* device = io.out.device();
    QString error;
    bool ok = false;
    if (device) {
        const store::Result exported = transfer::exportCsv(args[0], *device);
        ok = exported.ok();
        error = exported.error.description;
    }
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
    if (stores::isServer(args[1]))
        return stores::refuseServer(
            QStringLiteral("Eine Sicherungskopie ist eine neue Datei, kein Server. In eine leere "
                           "Tabelle auf dem Server %1 bringt \"ravelon-db copy DATEI URI\" die "
                           "Kunden.")
                .arg(stores::shown(args[1])),
            io);
    if (stores::isServer(args[0])) {
        // The server's customers in a new store file, as copy writes it.
        if (stores::refuseFolder(args[1], io))
            return 1;
        if (QFileInfo(args[1]).exists() || QFileInfo(args[1]).isSymLink()) {
            io.err << messages::text::fileExists(stores::shown(args[1])) << '\n';
            return 1;
        }
        return copyCustomers(args[0], args[1], io, false);
    }
    // A store in use is never written; otherwise the store is looked at
    // first, then where its copy goes.
    if (refuseInUse(args[1], io) || stores::refuseNoStore(args[0], io) ||
        stores::refuseFolder(args[1], io))
        return 1;
    if (const store::Result r = transfer::backupStore(args[0], args[1]); !r) {
        io.err << r.error.description << '\n';
        return 1;
    }
    return 0;
}
