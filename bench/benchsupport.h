#pragma once

#include "core/store/kundensatz.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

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

// The lean program's load, to set the store's own against: every column of
// every row through the SQLite C API into the records, opening the file
// included; nothing shared, nothing converted beyond the record's types.
// With check, PRAGMA quick_check runs first on the same connection, as the
// store's open checks. False when the file cannot be read.
bool leanLoad(const QString& path, QVector<Kundensatz>& rows, bool check = false);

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
