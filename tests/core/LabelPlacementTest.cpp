#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/LabelPlacement.h"

namespace {

const LabelBox kArea{0, 0, 400, 300};

bool ClearOf(const LabelBox& box, const std::vector<LabelBox>& obstacles) {
    for (const LabelBox& obstacle : obstacles)
        if (box.Intersects(obstacle))
            return false;
    return true;
}

struct SegmentCase {
    const char* name;
    int x1, y1, x2, y2; // the line; the label goes with (x2, y2)
    // Which side of the end point the label should take: -1 left/above, 1 right/below, 0 either.
    int sideX, sideY;
};

} // namespace

class LabelPlacementSegment : public testing::TestWithParam<SegmentCase> {};

// A distance's label lies beyond its end point, inside the area and clear of both handles, wherever
// the line points and however near an edge its end lies.
TEST_P(LabelPlacementSegment, StaysClearOfTheHandlesAndInsideTheArea) {
    const SegmentCase& c = GetParam();
    const LabelBox start = CLabelPlacement::HandleBox(c.x1, c.y1);
    const LabelBox end = CLabelPlacement::HandleBox(c.x2, c.y2);
    const LabelBox box = CLabelPlacement::Place(end, 60, 14, Point{float(c.x2 - c.x1), float(c.y2 - c.y1)},
                                                {start, end}, {}, kArea);
    EXPECT_TRUE(box.IsInside(kArea));
    EXPECT_TRUE(ClearOf(box, {start, end}));
    if (c.sideX > 0) {
        EXPECT_GT(box.left, c.x2);
    }
    if (c.sideX < 0) {
        EXPECT_LT(box.Right(), c.x2);
    }
    if (c.sideY > 0) {
        EXPECT_GT(box.top, c.y2);
    }
    if (c.sideY < 0) {
        EXPECT_LT(box.Bottom(), c.y2);
    }
}

INSTANTIATE_TEST_SUITE_P(LabelPlacement, LabelPlacementSegment,
                         testing::Values(SegmentCase{"DownRight", 100, 100, 200, 150, 1, 1},
                                         SegmentCase{"UpLeft", 200, 150, 100, 100, -1, -1},
                                         SegmentCase{"Horizontal", 100, 100, 200, 100, 1, 0},
                                         SegmentCase{"AtTheRightEdge", 100, 100, 398, 150, -1, 0},
                                         SegmentCase{"AtTheBottomRightCorner", 100, 100, 398, 298, -1, -1},
                                         SegmentCase{"AtTheTopLeftCorner", 200, 200, 1, 1, 1, 1}),
                         [](const testing::TestParamInfo<SegmentCase>& info) {
                             return std::string(info.param.name);
                         });

// A box's label goes beside the box, clear of its outline and its handles; against the viewport's
// right edge it goes to another side.
TEST(LabelPlacement, BoxLabelGoesBesideTheBox) {
    const struct {
        LabelBox shape;
    } cases[] = {{{100, 100, 80, 60}}, {{300, 100, 95, 60}}, {{10, 220, 380, 75}}};
    for (const auto& c : cases) {
        const LabelBox anchor{c.shape.left - 3, c.shape.top - 3, c.shape.width + 6, c.shape.height + 6};
        const LabelBox box = CLabelPlacement::Place(anchor, 90, 56, Point{1, 0}, {anchor}, {}, kArea);
        EXPECT_TRUE(box.IsInside(kArea)) << c.shape.left;
        EXPECT_FALSE(box.Intersects(anchor)) << c.shape.left;
    }
    // With room, to the right of the box, level with its top.
    const LabelBox anchor{97, 97, 86, 66};
    const LabelBox box = CLabelPlacement::Place(anchor, 90, 56, Point{1, 0}, {anchor}, {}, kArea);
    EXPECT_EQ(box.left, anchor.Right() + CLabelPlacement::kGap);
    EXPECT_EQ(box.top, anchor.top);
}

// Labels placed before are avoided when another side has room; a label too big for any side is
// moved inside the area.
TEST(LabelPlacement, OtherLabelsAreAvoidedAndTheAreaKept) {
    const LabelBox end = CLabelPlacement::HandleBox(200, 150);
    const LabelBox first = CLabelPlacement::Place(end, 60, 14, Point{1, 1}, {end}, {}, kArea);
    const LabelBox second = CLabelPlacement::Place(end, 60, 14, Point{1, 1}, {end}, {first}, kArea);
    EXPECT_FALSE(second.Intersects(first));
    EXPECT_FALSE(second.Intersects(end));

    const LabelBox small{0, 0, 50, 40};
    const LabelBox huge = CLabelPlacement::Place(CLabelPlacement::HandleBox(25, 20), 45, 30, Point{1, 1},
                                                 {CLabelPlacement::HandleBox(25, 20)}, {}, small);
    EXPECT_TRUE(huge.IsInside(small));
    EXPECT_EQ(CLabelPlacement::MoveInside(LabelBox{-5, 290, 500, 20}, kArea).left, 0);
    EXPECT_EQ(CLabelPlacement::MoveInside(LabelBox{-5, 290, 500, 20}, kArea).top, 280);
}
