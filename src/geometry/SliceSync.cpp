/*
 * Decides which slice a follower shows when its leader moves. FollowSlice chooses between a
 * hand-made link, position in a shared frame of reference and the image index. MakeSliceLink
 * records the offset that FollowSlice later adds.
 */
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
    // sqrt(0.5) is cos 45°; the absolute value lets opposite normals count as alike.
    return std::fabs(a.Normal().Dot(b.Normal())) >= std::sqrt(0.5);
}

LinkRefusal CheckLinkable(const CSliceStack& a, const CSliceStack& b) {
    if (!a.HasPositions() || !b.HasPositions())
        return LinkRefusal::NoPositions;
    // Only the first planes are compared, since each stack's planes already lie within 1° of its
    // own first.
    if (!a.GetPlane(0).IsParallelTo(b.GetPlane(0), kLinkToleranceDegrees))
        return LinkRefusal::NotParallel;
    return LinkRefusal::Linkable;
}

SliceLink MakeSliceLink(const CSliceStack& leader, size_t leaderIndex, const CSliceStack& follower,
                        size_t followerIndex) {
    SliceLink link;
    // Otherwise the offset stays zero.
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
        return {};
    }
    // Two empty UIDs count as the same frame here, which still allows following by index.
    const bool sameFrame = leader.FrameOfReferenceUid() == follower.FrameOfReferenceUid();
    if (!leader.HasPositions() || !follower.HasPositions())
        return sameFrame ? ByIndex(follower, index) : SyncResult{};
    if (!sameFrame || leader.FrameOfReferenceUid().empty() || !AreStackedAlike(leader, follower))
        return {};
    return {SyncBasis::Position, follower.NearestSlice(leader.GetPlane(leaderIndex).Centre())};
}
