#pragma once

namespace testkit {

// Counts the builds of the shared recruit index while it lives, for the
// checks that nothing rebuilds the index without a change. One at a time.
class RecruitIndexBuilds
{
public:
    RecruitIndexBuilds();
    ~RecruitIndexBuilds();
    RecruitIndexBuilds(const RecruitIndexBuilds&) = delete;
    RecruitIndexBuilds& operator=(const RecruitIndexBuilds&) = delete;

    int count() const;
};

} // namespace testkit
