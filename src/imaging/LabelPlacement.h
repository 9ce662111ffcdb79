#pragma once

#include <vector>

#include "view/Point.h"

// A rectangle of whole window pixels: `left`, `top` and the size. Empty when either side is 0 or less.
struct LabelBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // Whether the two share a pixel.
    bool Intersects(const LabelBox& other) const;
    // Whether every pixel of this box lies in `outer`.
    bool IsInside(const LabelBox& outer) const;
};

// Where a measurement's label goes: beside `anchor` (the end point's handle, the vertex's handle or
// the shape's box), on the side `away` points to when that side has room, otherwise on the next best
// side. A place is taken only when the label lies inside `area` (the viewport) and covers none of
// `obstacles` (the handles, the shape); `others` (labels placed before) are avoided when possible.
// When no side qualifies, the best side is moved inside `area`.
class CLabelPlacement {
public:
    // Pixels between the anchor and the label.
    static constexpr int kGap = 3;

    static LabelBox Place(const LabelBox& anchor, int width, int height, Point away,
                          const std::vector<LabelBox>& obstacles, const std::vector<LabelBox>& others,
                          const LabelBox& area);
    // The box of a handle drawn around (x, y): the circle's bounding square.
    static LabelBox HandleBox(int x, int y);
    // `box` moved the least into `area` (to its left and top edges when it is larger).
    static LabelBox MoveInside(LabelBox box, const LabelBox& area);
};
