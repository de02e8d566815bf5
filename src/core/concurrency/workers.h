#pragma once

#include <algorithm>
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

} // namespace concurrency
