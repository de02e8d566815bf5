#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Every program that works on a store marks its use of the file with a mark
// file of its own beside it: "Daten.mdb.inuse.<host>.<pid>", holding the
// process id, the machine, the user and the time it started. The program
// holds an exclusive lock (flock) on its mark for as long as it runs; a crash
// releases the lock, so a mark nobody holds locked is stale, whatever it says,
// and the next program to take a mark removes it. A folder that takes no new
// file (read-only) gets no mark.
namespace store {

class UseMark
{
public:
    UseMark() = default;
    ~UseMark();
    UseMark(const UseMark&) = delete;
    UseMark& operator=(const UseMark&) = delete;

    // Removes the stale marks of the store, then marks this program's use of
    // it, releasing a mark held before. False, silently, when the folder takes
    // no mark.
    bool take(const QString& storePath);
    // Removes the mark; nothing when none is held.
    void release();

    bool held() const { return m_fd >= 0; }
    // The mark file held, empty when none.
    QString path() const { return held() ? m_path : QString(); }

private:
    int m_fd = -1;
    QString m_path;
};

// The programs that hold a live mark of the store, described in German
// ("Prozess 4711 auf dem Rechner pc1, Benutzer anna, seit 12.03.2025
// 10:15 Uhr"; several joined by " und "); none when no program uses the file.
// A mark held by the caller's own UseMark counts as well, unless it is passed
// as own.
std::optional<QString> inUseBy(const QString& storePath, const UseMark* own = nullptr);

// This program's user and machine, "anna@pc1", as a payout run records who
// booked it.
QString thisDesk();

// The message at start-up when other programs use the store as well.
QString inUseNotice(const QString& storePath, const QString& holders);
// The refusal of a command that would write the store while programs use it.
QString inUseRefusal(const QString& storePath, const QString& holders);

// How a mark file is created: the system's open() with O_CREAT, returning the
// descriptor or -1 with errno set. Tests install one that fails as a
// read-only folder does. Returns the previous one; an empty one brings back
// the system's.
using MarkFileOpener = std::function<int(const QByteArray& path)>;
MarkFileOpener installMarkFileOpener(MarkFileOpener opener);

} // namespace store
