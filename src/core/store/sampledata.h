#pragma once

#include <QString>

// The demonstration data that "ravelon-db demo" writes.
namespace sampledata {

// About thirty customers in recruiting trees five lines deep.
bool createDemoStore(const QString& path, QString* error);

} // namespace sampledata
