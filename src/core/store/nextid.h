#pragma once

#include <QtGlobal>

#include <optional>

namespace store {

// The largest ID a customer can have (the column is 32 bits).
inline constexpr qint64 MaxId = 2147483647;

// The ID of a new customer: the largest ID given plus 1, or 1 when there is
// none (largestId 0). Nothing when the largest ID is MaxId already.
inline std::optional<qint32> nextFreeId(qint64 largestId)
{
    const qint64 next = largestId + 1;
    if (next > MaxId)
        return std::nullopt;
    return qint32(next);
}

} // namespace store
