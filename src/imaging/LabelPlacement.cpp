#include "imaging/LabelPlacement.h"

#include <algorithm>
#include <cmath>

bool LabelBox::Intersects(const LabelBox& other) const {
    if (IsEmpty() || other.IsEmpty())
        return false;
    return left < other.Right() && other.left < Right() && top < other.Bottom() && other.top < Bottom();
}

bool LabelBox::IsInside(const LabelBox& outer) const {
    return left >= outer.left && top >= outer.top && Right() <= outer.Right() && Bottom() <= outer.Bottom();
}

LabelBox CLabelPlacement::HandleBox(int x, int y) {
    // The handle's circle spans x - 3 to x + 3, both included.
    return LabelBox{x - 3, y - 3, 7, 7};
}

LabelBox CLabelPlacement::MoveInside(LabelBox box, const LabelBox& area) {
    if (box.Right() > area.Right())
        box.left = area.Right() - box.width;
    if (box.Bottom() > area.Bottom())
        box.top = area.Bottom() - box.height;
    box.left = std::max(box.left, area.left);
    box.top = std::max(box.top, area.top);
    return box;
}

namespace {

struct Side {
    int dx;
    int dy;
    double score;
};

// The label on side (dx, dy) of the anchor: beyond it on each axis that has a direction, aligned with
// its leading edge on an axis that has none.
LabelBox BoxOnSide(const LabelBox& anchor, int width, int height, int dx, int dy) {
    const int gap = CLabelPlacement::kGap;
    LabelBox box{0, 0, width, height};
    box.left = dx > 0 ? anchor.Right() + gap : dx < 0 ? anchor.left - gap - width : anchor.left;
    box.top = dy > 0 ? anchor.Bottom() + gap : dy < 0 ? anchor.top - gap - height : anchor.top;
    return box;
}

bool Clear(const LabelBox& box, const std::vector<LabelBox>& obstacles) {
    return std::none_of(obstacles.begin(), obstacles.end(),
                        [&](const LabelBox& obstacle) { return box.Intersects(obstacle); });
}

} // namespace

LabelBox CLabelPlacement::Place(const LabelBox& anchor, int width, int height, Point away,
                                const std::vector<LabelBox>& obstacles, const std::vector<LabelBox>& others,
                                const LabelBox& area) {
    // The eight sides, best first: the one `away` points to, then those nearest to it. Without a
    // direction, below right (where a label has always gone) leads.
    const double length = std::hypot(away.x, away.y);
    const double ax = length > 0 ? away.x / length : 0.7071067811865476;
    const double ay = length > 0 ? away.y / length : 0.7071067811865476;
    std::vector<Side> sides;
    for (auto [dx, dy] : {std::pair{1, 1}, {1, 0}, {0, 1}, {1, -1}, {-1, 1}, {-1, 0}, {0, -1}, {-1, -1}}) {
        const double norm = std::hypot(dx, dy);
        sides.push_back({dx, dy, (dx * ax + dy * ay) / norm});
    }
    std::stable_sort(sides.begin(), sides.end(),
                     [](const Side& a, const Side& b) { return a.score > b.score; });

    std::vector<LabelBox> everything = obstacles;
    everything.insert(everything.end(), others.begin(), others.end());
    // First clear of the other labels too, then clear of this measurement's own parts only.
    for (const std::vector<LabelBox>* avoid :
         std::initializer_list<const std::vector<LabelBox>*>{&everything, &obstacles})
        for (const Side& side : sides) {
            const LabelBox box = BoxOnSide(anchor, width, height, side.dx, side.dy);
            if (box.IsInside(area) && Clear(box, *avoid))
                return box;
        }
    // No side has room: a side moved into the viewport, clear of the handles if one is.
    for (const Side& side : sides) {
        const LabelBox box = MoveInside(BoxOnSide(anchor, width, height, side.dx, side.dy), area);
        if (Clear(box, obstacles))
            return box;
    }
    return MoveInside(BoxOnSide(anchor, width, height, sides.front().dx, sides.front().dy), area);
}
