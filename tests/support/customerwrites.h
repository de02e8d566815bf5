#pragma once

#include "core/store/repository.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The writes of the tests on the repository's records, made as the windows
// make them: a typed record, guarded against what was kept, and a refusal
// shown with the windows' message.
namespace customerwrites {

using Fields = QList<QPair<QString, QVariant>>;

// Writes these fields of the customer at this index, guarded against the
// record as the copy holds it now, or against kept.
store::Result update(int index, const Fields& fields,
                     store::CustomerRepository& customers = store::repository());
store::Result update(const store::KeptRecord& kept, const Fields& fields,
                     store::CustomerRepository& customers = store::repository());
// A new customer of these fields; without an ID, the next free one.
store::Result insert(const Fields& fields,
                     store::CustomerRepository& customers = store::repository());
// Deletes the customer at this index, guarded against the record as the
// copy holds it now, or against kept.
store::Result remove(int index, store::CustomerRepository& customers = store::repository());
store::Result remove(const store::KeptRecord& kept,
                     store::CustomerRepository& customers = store::repository());
// A bulk operation's result with its message shown.
store::Result told(const store::Result& result);

} // namespace customerwrites
