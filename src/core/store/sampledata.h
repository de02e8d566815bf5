#pragma once

#include "core/store/kundensatz.h"

#include <QString>
#include <QVector>

// The demonstration data that "ravelon-db demo" writes.
namespace sampledata {

// About thirty customers in recruiting trees five lines deep, in ascending ID.
QVector<Kundensatz> demoCustomers();
// A new store file holding them.
bool createDemoStore(const QString& path, QString* error);

} // namespace sampledata
