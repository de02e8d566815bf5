#pragma once

#include "core/store/result.h"

#include <QString>

#include <functional>

namespace testkit {

// Writes a store of count customers for the tests and the benchmarks: every
// third has no recruiter, the others one of the customers before them, so
// that the trees are wide and deep. The same count gives the same data.
// With recruiterOf, that function gives each customer's recruiter (0 for
// none) instead.
store::Result createGeneratedStore(const QString& path, int count,
                                   const std::function<qint32(qint32)>& recruiterOf = {});

} // namespace testkit
