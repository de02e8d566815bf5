#include "support/customerwrites.h"

#include "core/store/nextid.h"
#include "gui/widgets/storemessage.h"

namespace customerwrites {
namespace {

// Sets the fields into k; false for a field that is not there or a value
// that does not convert.
bool setFields(Kundensatz& k, const Fields& fields, kunden::Columns& columns)
{
    for (const auto& [name, value] : fields) {
        const int column = kunden::columnOf(name);
        if (column < 0 || !kunden::setValue(k, column, value))
            return false;
        columns |= kunden::flagOf(column);
    }
    return true;
}

store::Result notWritten()
{
    return store::Result::failed(-1, QStringLiteral("not a field of Kunden, or no such value"));
}

} // namespace

store::Result told(const store::Result& result)
{
    storemessage::tell(result);
    return result;
}

store::Result update(int index, const Fields& fields, store::CustomerRepository& customers)
{
    return update(customers.kept(index), fields, customers);
}

store::Result update(const store::KeptRecord& kept, const Fields& fields,
                     store::CustomerRepository& customers)
{
    Kundensatz typed = kept.record;
    kunden::Columns columns;
    if (!setFields(typed, fields, columns))
        return notWritten();
    return told(customers.update(kept, typed, columns));
}

store::Result insert(const Fields& fields, store::CustomerRepository& customers)
{
    Kundensatz k;
    kunden::Columns columns;
    if (!setFields(k, fields, columns))
        return notWritten();
    if (k.ID <= 0)
        k.ID = store::nextFreeId(customers.largestId()).value_or(0);
    return told(customers.insert(k));
}

store::Result remove(int index, store::CustomerRepository& customers)
{
    return remove(customers.kept(index), customers);
}

store::Result remove(const store::KeptRecord& kept, store::CustomerRepository& customers)
{
    return told(customers.remove(kept));
}

} // namespace customerwrites
