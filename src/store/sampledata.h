#pragma once

#include <QString>

// Stores with data for the demonstration, the tests and the benchmarks.
namespace sampledata {

// About thirty customers in recruiting trees five lines deep.
bool createDemoStore(const QString& path, QString* error);

// count customers; every third has no recruiter, the others one of the
// customers before them, so that the trees are wide and deep. The same
// count gives the same data.
bool createGeneratedStore(const QString& path, int count, QString* error);

} // namespace sampledata
