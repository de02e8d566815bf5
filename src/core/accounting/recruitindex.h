#pragma once

#include "core/store/kundensatz.h"

#include <QVector>

#include <span>
#include <vector>

namespace store {
class CustomerRepository;
}

namespace accounting {

// For every record, the records whose Von names its ID, in table order. Built
// in one pass over records that come in ascending ID, as the repository
// holds them.
class RecruitIndex
{
public:
    RecruitIndex() = default;
    explicit RecruitIndex(const QVector<Kundensatz>& records);
    // The same from every record's ID and Von, side by side.
    RecruitIndex(std::span<const qint32> ids, std::span<const qint32> vons);

    int size() const { return m_offsets.empty() ? 0 : int(m_offsets.size()) - 1; }
    std::span<const int> recruitsOf(int record) const;

private:
    std::vector<int>
        m_offsets; // record i's recruits are m_recruits[m_offsets[i] .. m_offsets[i+1])
    std::vector<int> m_recruits; // record indices
};

// The index of a repository's records, built anew only when its generation
// changed since the last call (generations count over every repository).
const RecruitIndex& sharedRecruitIndex(const store::CustomerRepository& customers);
// Called after every build of the shared index; the program sets none, the
// test kit counts the builds through it. nullptr removes it.
void setSharedRecruitIndexBuilt(void (*built)());

} // namespace accounting
