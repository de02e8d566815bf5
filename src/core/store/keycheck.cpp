#include "core/store/keycheck.h"

#include "core/messages/catalogue.h"

#include <limits>

namespace store {

QString keyFault(bool idWhole, qint64 id, qint64 von, qint64 previous)
{
    constexpr qint64 Lowest = std::numeric_limits<qint32>::min();
    constexpr qint64 Highest = std::numeric_limits<qint32>::max();
    if (!idWhole)
        return messages::text::idNotInteger();
    if (id < 1 || id > Highest)
        return messages::text::idOutOfRange(id, Highest);
    if (id <= previous)
        return messages::text::idTwice(id);
    if (von < Lowest || von > Highest)
        return messages::text::vonNoId(von);
    return QString();
}

} // namespace store
