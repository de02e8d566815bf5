#pragma once

#include "core/import/jetreader.h"
#include "core/import/rowframes.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>

// Reading a table of an old file in a child process: the helper
// ravelon-jetread reads it through libmdb and hands the
// rows over (core/import/rowframes.h). A damaged file can make the library
// crash or loop without end; the child then ends alone, by a signal or by its
// limits, and the program refuses the file.
namespace import {

struct ReadLimits
{
    int seconds = 120;                 // wall-clock time of the whole reading
    qint64 bytes = qint64(2048) << 20; // address space of the child
};

// The limits of the next readings. Tests lower them; returns the previous ones.
ReadLimits readLimits();
ReadLimits setReadLimits(ReadLimits limits);

// False in builds whose child cannot run under an address-space limit
// (AddressSanitizer); they keep the time limit only.
bool limitsAddressSpace();

// The helper, unless one has been set (tests, whose executables live
// elsewhere): for a program in the installed bin folder the one installed in
// libexec/ravelon; otherwise the one beside the program (a build folder), or
// failing that the one at libexec/ravelon's place relative to the program's
// folder (a tree installed into another prefix). An empty path restores the
// default.
QString helperProgram();
void setHelperProgram(const QString& path);

// The refusal for a reading that crashed, was killed or ran past a limit.
QString damagedText();

// One reading in the child. Runs asynchronously: start() returns at once,
// finished() comes from the event loop.
class OldFileRead : public QObject
{
    Q_OBJECT
public:
    OldFileRead(const QString& jetPath, const QString& tableName, QObject* parent = nullptr);
    ~OldFileRead() override;

    void start();
    // Ends the child; the reading then finishes as cancelled.
    void cancel();

    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }
    // After finished(): the whole table was read.
    bool ok() const { return m_finished && m_problem.isEmpty() && !m_cancelled; }
    // The file has no table of that name (the child said so).
    bool hadNoTable() const { return m_noTable; }
    // Why it failed, one German line; empty when ok or cancelled.
    QString problem() const { return m_problem; }
    qint64 rowsRead() const { return m_decoder.rowCount(); }
    jet::Table& table() { return m_decoder.table(); }

signals:
    // More rows have arrived.
    void progress(qint64 rows);
    void finished();

private:
    void takeOutput();
    void stopChild(const QString& problem);
    void childFinished(int exitCode, QProcess::ExitStatus status);
    void childError(QProcess::ProcessError error);
    void finish();

    QString m_jetPath;
    QString m_tableName;
    ReadLimits m_limits;
    QProcess m_process;
    QTimer m_timeLimit;
    rowframes::Decoder m_decoder;
    qint64 m_received = 0;
    QString m_problem; // set when the child is stopped for a reason of ours
    bool m_started = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_noTable = false;
};

// How the caller waits for a reading: it gets the running reading and
// returns once it has finished (it may cancel it). The default runs a local
// event loop; the start-up conversion shows its busy window, ravelon-db
// prints the progress.
using ReadWaiter = std::function<void(OldFileRead& read)>;
// Returns the previous waiter; an empty one restores the default.
ReadWaiter installReadWaiter(ReadWaiter waiter);

// Starts the reading and waits for its end with the installed waiter.
void runRead(OldFileRead& read);

} // namespace import
