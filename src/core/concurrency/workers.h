#pragma once

#include <QFuture>
#include <QList>

#include <algorithm>
#include <functional>
#include <thread>

namespace concurrency {

// How many threads a piece of work that can be shared out may run on at
// once: the machine's processors but one, which stays for the rest of the
// program, and at most `most`; never fewer than one.
inline int workerThreads(int most)
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, std::max(most, 1));
}

// Work handed to threads of the program's shared pool (QtConcurrent's), the
// one way the program shares work out. A piece not yet begun when it is
// waited for runs on the waiting thread, so that work started from inside
// the pool never waits for a thread the pool cannot give. Waits for all of it
// when it goes.
class Workers
{
public:
    Workers() = default;
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs work on `count` threads at once; work takes its pieces itself
    // (from a counter the calls share, say).
    void start(int count, const std::function<void()>& work);
    // Whether work was started and not yet waited for.
    bool running() const { return !m_running.isEmpty(); }
    // Returns once every started call of work has returned.
    void wait();

private:
    QList<QFuture<void>> m_running;
};

// Runs work on `threads` threads at once, this one among them, and returns
// once every call has returned.
void runShared(int threads, const std::function<void()>& work);

} // namespace concurrency
