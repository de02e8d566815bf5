#pragma once

#include <functional>

namespace store {

// The steps of an operation on the whole customer table (deleting every
// customer, clearing every link). Each is one statement in a transaction of
// its own, so a process that ends at any step leaves the file with all of
// the change or none of it.
enum class BulkStep
{
    BeforeTransaction,
    BeforeStatement,
    BeforeCommit,
    AfterCommit
};

// Called at every step of every such operation. The program sets none; a
// test process sets one to end itself at a step and look at the file.
void setBulkStepHook(std::function<void(BulkStep)> hook);
void reachBulkStep(BulkStep step);

} // namespace store
