#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// What every benchmark needs besides its own code.
namespace benchsupport {

// The process's peak resident memory (VmHWM) in KiB; -1 when unknown.
long peakKiB();
// The process's resident memory now (VmRSS) in KiB; -1 when unknown.
long residentKiB();

// The time since the timer started, in milliseconds with their fraction.
double millis(const QElapsedTimer& timer);

// Writes a generated store of count customers (testkit::createGeneratedStore,
// with recruiterOf if given); says why on stderr when that fails.
bool writeGeneratedStore(const QString& path, int count,
                         const std::function<qint32(qint32)>& recruiterOf = {});

// A folder of the run's own, removed with everything in it at the end: the
// settings store lives in it while the folder exists, so that a benchmark
// never reads or writes the user's settings, and the run writes its stores
// into it.
class RunFolder
{
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// For a generated store of each size, runs measure(folder) in a child
// process of its own (this program started again), so that each figure's
// peak memory is its own. Call it from main with the program's arguments:
// in the child it only measures. Returns the exit code for main.
int measureEachSize(const QStringList& args, const QList<int>& sizes,
                    const std::function<int(const QString& folder)>& measure);

} // namespace benchsupport
