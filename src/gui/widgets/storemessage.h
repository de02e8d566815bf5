#pragma once

#include "core/store/result.h"

#include <QString>
#include <QVariant>

namespace store {
class CustomerRepository;
}

// The messages of the store's results, the same for every window.
namespace storemessage {

// Shows what a refused or failed store operation comes to: the write error
// with the engine's number and reason, or that the customer was changed
// meanwhile. Shows nothing for a result done, a recruiter rule or a refusal
// that names the changed columns (their callers say which rule or which
// columns). Returns whether the result is done.
bool tell(const store::Result& result);

// GetFeld on the record at this index; a failed read shows the read-error
// message and gives the empty value.
QVariant field(const store::CustomerRepository& customers, int index, const QString& name,
               qint32 ordinal = 0);

} // namespace storemessage
