#pragma once

#include <QString>

#include <functional>

// Stores with data for the demonstration, the tests and the benchmarks.
namespace sampledata {

// About thirty customers in recruiting trees five lines deep.
bool createDemoStore(const QString& path, QString* error);

// count customers; every third has no recruiter, the others one of the
// customers before them, so that the trees are wide and deep. The same
// count gives the same data. With recruiterOf, that function gives each
// customer's recruiter (0 for none) instead.
bool createGeneratedStore(const QString& path, int count, QString* error,
                          const std::function<qint32(qint32)>& recruiterOf = {});

} // namespace sampledata
