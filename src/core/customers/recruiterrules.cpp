#include "core/customers/recruiterrules.h"

#include <QSet>

#include <algorithm>

namespace recruiters {

using store::Outcome;

Outcome checkDelete(const Lookup& lookup, qint32 id)
{
    const std::optional<bool> recruits = lookup.hasRecruits(id);
    if (!recruits)
        return Outcome::Failed;
    return *recruits ? Outcome::HasRecruits : Outcome::Done;
}

Outcome checkReassign(const Lookup& lookup, qint32 id, qint32 von)
{
    const Outcome recruits = checkDelete(lookup, id);
    if (recruits != Outcome::Done)
        return recruits;
    return von == id ? Outcome::SelfRecruit : Outcome::Done;
}

Outcome checkCreate(const Lookup& lookup, qint32 id, qint32 von)
{
    // Each recruiter is looked at once, so a circle that does not hold the
    // ID ends the walk as well.
    QSet<qint32> seen;
    while (von != 0) {
        if (von == id)
            return Outcome::LeadsBack;
        if (seen.contains(von))
            break;
        seen.insert(von);
        const std::optional<qint32> next = lookup.recruiterOf(von);
        if (!next)
            return Outcome::Failed;
        von = *next;
    }
    return Outcome::Done;
}

std::optional<qint32> RecordLookup::recruiterOf(qint32 id) const
{
    const auto it = std::lower_bound(m_records.cbegin(), m_records.cend(), id,
                                     [](const Kundensatz& k, qint32 v) { return k.ID < v; });
    if (it == m_records.cend() || it->ID != id)
        return 0;
    return it->Von;
}

std::optional<bool> RecordLookup::hasRecruits(qint32 id) const
{
    return std::any_of(m_records.cbegin(), m_records.cend(),
                       [id](const Kundensatz& k) { return k.Von == id; });
}

} // namespace recruiters
