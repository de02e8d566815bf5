#include "commands.h"

#include "core/exchange/transfer.h"
#include "core/files/fileops.h"
#include "core/import/conversion.h"
#include "core/import/oldfileread.h"
#include "core/messages/catalogue.h"

#include <QEventLoop>
#include <QFileDevice>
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

} // namespace

int cmdImport(const QStringList& args, CommandIo& io)
{
    if (refuseInUse(args[1], io))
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
    if (refuseInUse(args[1], io))
        return 1;
    QString error;
    if (!transfer::backupStore(args[0], args[1], &error)) {
        io.err << error << '\n';
        return 1;
    }
    return 0;
}
