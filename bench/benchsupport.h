#pragma once

#include <QString>
#include <QTemporaryDir>

// What every benchmark needs besides its own code.
namespace benchsupport {

// The process's peak resident memory (VmHWM) in KiB; -1 when unknown.
long peakKiB();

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

} // namespace benchsupport
