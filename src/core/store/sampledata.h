#pragma once

#include "core/store/kundensatz.h"
#include "core/store/result.h"

#include <QString>
#include <QVector>

// The demonstration data that "ravelon-db demo" writes.
namespace sampledata {

// About thirty customers in recruiting trees five lines deep, in ascending ID.
QVector<Kundensatz> demoCustomers();
// A new store file holding them.
store::Result createDemoStore(const QString& path);

} // namespace sampledata
