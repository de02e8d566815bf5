#include "testkit/recruitindexbuilds.h"

#include "core/accounting/recruitindex.h"

namespace testkit {
namespace {

int g_builds = 0;

void counted()
{
    ++g_builds;
}

} // namespace

RecruitIndexBuilds::RecruitIndexBuilds()
{
    g_builds = 0;
    accounting::setSharedRecruitIndexBuilt(&counted);
}

RecruitIndexBuilds::~RecruitIndexBuilds()
{
    accounting::setSharedRecruitIndexBuilt(nullptr);
}

int RecruitIndexBuilds::count() const
{
    return g_builds;
}

} // namespace testkit
