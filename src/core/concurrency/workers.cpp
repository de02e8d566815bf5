#include "core/concurrency/workers.h"

#include <QtConcurrent/QtConcurrentRun>

namespace concurrency {

Workers::~Workers()
{
    wait();
}

void Workers::start(int count, const std::function<void()>& work)
{
    for (int i = 0; i < count; ++i)
        m_running.append(QtConcurrent::run(work));
}

void Workers::wait()
{
    for (QFuture<void>& f : m_running)
        f.waitForFinished();
    m_running.clear();
}

void runShared(int threads, const std::function<void()>& work)
{
    Workers helpers;
    helpers.start(threads - 1, work);
    work();
    helpers.wait();
}

} // namespace concurrency
