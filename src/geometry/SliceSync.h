#pragma once

#include <cstddef>
#include <optional>

#include "geometry/SliceStack.h"

// A link made by hand between two parallel series with positions: the follower's slice at the time
// of linking against the leader's, as a patient offset.
struct SliceLink {
    Vector3 offset;

    // The same link seen from the other side.
    SliceLink Reversed() const { return {-offset}; }
};

// The largest angle between two series' slices at which they may be linked by hand.
constexpr double kLinkToleranceDegrees = 10;

// Why two series cannot be linked by hand; Linkable when they can.
enum class LinkRefusal {
    Linkable,
    NoPositions, // either lacks positions (or its slices are not parallel among themselves)
    NotParallel, // their slices cross at more than kLinkToleranceDegrees
};
LinkRefusal CheckLinkable(const CSliceStack& a, const CSliceStack& b);

// How a follower's slice was chosen.
enum class SyncBasis {
    None,     // it does not follow (other frame of reference, or across the stack's direction)
    Position, // the plane nearest to the leader's slice position
    Index,    // the image index, because positions are missing
};

struct SyncResult {
    SyncBasis basis = SyncBasis::None;
    // The follower's new image; nothing when it stays where it is (no slice within tolerance).
    std::optional<size_t> index;
};

// Whether two stacks are stacked along roughly the same direction (within 45°), so that one's
// slice position picks a slice of the other.
bool AreStackedAlike(const CSliceStack& a, const CSliceStack& b);

// The link between a leader at `leaderIndex` and a follower at `followerIndex`, taken now; only
// meaningful for linkable stacks (CheckLinkable).
SliceLink MakeSliceLink(const CSliceStack& leader, size_t leaderIndex, const CSliceStack& follower,
                        size_t followerIndex);

// The image a follower shows when the leader shows `leaderIndex`. Without a link the series follow
// by position when they share a frame of reference, are stacked alike and both have positions; by
// index when either lacks positions and their frames of reference do not differ; not at all
// otherwise. With a link they follow by position plus the link's offset while both have positions
// and are stacked alike, and not at all otherwise: series that cross are never tied by index.
SyncResult FollowSlice(const CSliceStack& leader, size_t leaderIndex, const CSliceStack& follower,
                       const std::optional<SliceLink>& link = std::nullopt);
