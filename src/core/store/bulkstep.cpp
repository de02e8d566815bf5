#include "core/store/bulkstep.h"

#include <utility>

namespace store {
namespace {

std::function<void(BulkStep)>& hook()
{
    static std::function<void(BulkStep)> h;
    return h;
}

} // namespace

void setBulkStepHook(std::function<void(BulkStep)> h)
{
    hook() = std::move(h);
}

void reachBulkStep(BulkStep step)
{
    if (const auto& h = hook())
        h(step);
}

} // namespace store
