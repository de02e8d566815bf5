#include "core/accounting/recruitindex.h"

#include "core/store/repository.h"

#include <algorithm>

namespace accounting {

namespace {

// The record index of every record's recruiter, -1 for none. IDs ascend, so
// a table by ID serves when they are dense enough, a binary search otherwise.
std::vector<int> recruiters(std::span<const qint32> ids, std::span<const qint32> vons)
{
    const int n = int(ids.size());
    std::vector<int> recruiter(size_t(n), -1);
    const qint64 maxId = n > 0 ? ids.back() : 0;
    if (maxId <= 4 * qint64(n) + 64 && (n == 0 || ids.front() >= 0)) {
        std::vector<int> byId(size_t(maxId) + 1, -1);
        for (int i = 0; i < n; ++i)
            byId[size_t(ids[size_t(i)])] = i;
        for (int j = 0; j < n; ++j) {
            const qint32 von = vons[size_t(j)];
            if (von >= 0 && von <= maxId)
                recruiter[size_t(j)] = byId[size_t(von)];
        }
        return recruiter;
    }
    for (int j = 0; j < n; ++j) {
        const qint32 von = vons[size_t(j)];
        auto it = std::lower_bound(ids.begin(), ids.end(), von);
        if (it != ids.end() && *it == von)
            recruiter[size_t(j)] = int(it - ids.begin());
    }
    return recruiter;
}

} // namespace

RecruitIndex::RecruitIndex(const QVector<Kundensatz>& records)
{
    std::vector<qint32> ids(size_t(records.size()));
    std::vector<qint32> vons(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        ids[size_t(i)] = records[i].ID;
        vons[size_t(i)] = records[i].Von;
    }
    *this = RecruitIndex(ids, vons);
}

RecruitIndex::RecruitIndex(std::span<const qint32> ids, std::span<const qint32> vons)
{
    const int n = int(ids.size());
    const std::vector<int> recruiter = recruiters(ids, vons);
    // Counting sort by recruiter keeps every recruiter's recruits in table order.
    m_offsets.assign(size_t(n) + 1, 0);
    for (int j = 0; j < n; ++j) {
        if (recruiter[size_t(j)] >= 0)
            ++m_offsets[size_t(recruiter[size_t(j)]) + 1];
    }
    for (int i = 0; i < n; ++i)
        m_offsets[size_t(i) + 1] += m_offsets[size_t(i)];
    m_recruits.resize(size_t(m_offsets[size_t(n)]));
    std::vector<int> next(m_offsets.begin(), m_offsets.end() - 1);
    for (int j = 0; j < n; ++j) {
        if (recruiter[size_t(j)] >= 0)
            m_recruits[size_t(next[size_t(recruiter[size_t(j)])]++)] = j;
    }
}

std::span<const int> RecruitIndex::recruitsOf(int record) const
{
    if (record < 0 || record >= size())
        return {};
    const int begin = m_offsets[size_t(record)];
    const int end = m_offsets[size_t(record) + 1];
    return std::span<const int>(m_recruits.data() + begin, size_t(end - begin));
}

namespace {

struct SharedIndex
{
    RecruitIndex index;
    quint64 generation = 0;
    bool built = false;
    void (*onBuilt)() = nullptr;
};

SharedIndex& shared()
{
    static SharedIndex s;
    return s;
}

} // namespace

const RecruitIndex& sharedRecruitIndex(const store::CustomerRepository& r)
{
    SharedIndex& s = shared();
    if (!s.built || s.generation != r.generation()) {
        s.index = r.isOpen() ? RecruitIndex(r.records()) : RecruitIndex();
        s.generation = r.generation();
        s.built = true;
        if (s.onBuilt)
            s.onBuilt();
    }
    return s.index;
}

void setSharedRecruitIndexBuilt(void (*built)())
{
    shared().onBuilt = built;
}

} // namespace accounting
