#include "geometry/SliceSync.h"

#include <cmath>

namespace {

bool PositionsUsable(const CSliceStack& a, const CSliceStack& b) {
    return a.HasPositions() && b.HasPositions() && AreStackedAlike(a, b);
}

SyncResult ByIndex(const CSliceStack& follower, long index) {
    if (follower.GetCount() == 0)
        return {};
    return {SyncBasis::Index, follower.SliceByIndex(index)};
}

} // namespace

bool AreStackedAlike(const CSliceStack& a, const CSliceStack& b) {
    return std::fabs(a.Normal().Dot(b.Normal())) >= std::sqrt(0.5);
}

SliceLink MakeSliceLink(const CSliceStack& leader, size_t leaderIndex, const CSliceStack& follower,
                        size_t followerIndex) {
    SliceLink link;
    link.indexOffset = static_cast<long>(followerIndex) - static_cast<long>(leaderIndex);
    if (PositionsUsable(leader, follower) && leaderIndex < leader.GetCount() &&
        followerIndex < follower.GetCount())
        link.offset = follower.GetPlane(followerIndex).Centre() - leader.GetPlane(leaderIndex).Centre();
    return link;
}

SyncResult FollowSlice(const CSliceStack& leader, size_t leaderIndex, const CSliceStack& follower,
                       const std::optional<SliceLink>& link) {
    if (leaderIndex >= leader.GetCount() || follower.GetCount() == 0)
        return {};
    const long index = static_cast<long>(leaderIndex);
    if (link) {
        if (PositionsUsable(leader, follower))
            return {SyncBasis::Position,
                    follower.NearestSlice(leader.GetPlane(leaderIndex).Centre() + link->offset)};
        return ByIndex(follower, index + link->indexOffset);
    }
    const bool sameFrame = leader.FrameOfReferenceUid() == follower.FrameOfReferenceUid();
    if (!leader.HasPositions() || !follower.HasPositions())
        return sameFrame ? ByIndex(follower, index) : SyncResult{};
    if (!sameFrame || leader.FrameOfReferenceUid().empty() || !AreStackedAlike(leader, follower))
        return {};
    return {SyncBasis::Position, follower.NearestSlice(leader.GetPlane(leaderIndex).Centre())};
}
