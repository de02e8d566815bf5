#include "core/store/keycheck.h"

#include "core/messages/catalogue.h"
#include "core/store/loader.h"

#include <limits>

namespace store {

Result keyFault(bool idWhole, qint64 id, qint64 von, qint64 previous)
{
    const auto fault = [](const QString& text) { return Result::failed(ConversionError, text); };
    constexpr qint64 Lowest = std::numeric_limits<qint32>::min();
    constexpr qint64 Highest = std::numeric_limits<qint32>::max();
    if (!idWhole)
        return fault(messages::text::idNotInteger());
    if (id < 1 || id > Highest)
        return fault(messages::text::idOutOfRange(id, Highest));
    if (id <= previous)
        return fault(messages::text::idTwice(id));
    if (von < Lowest || von > Highest)
        return fault(messages::text::vonNoId(von));
    return Result::done();
}

} // namespace store
