/*
 * Geometry on rectangles that may be unnormalised. Width and Height take absolute values, and
 * Contains accepts either order of each pair.
 */
#include "view/RectF.h"

#include <cmath>
#include <utility>

float RectF::Width() const { return std::fabs(right - left); }

float RectF::Height() const { return std::fabs(bottom - top); }

void RectF::Offset(const Point& d) {
    left += d.x;
    right += d.x;
    top += d.y;
    bottom += d.y;
}

void RectF::Normalize() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

Point RectF::Center() const { return Point{(left + right) * 0.5f, (top + bottom) * 0.5f}; }

void RectF::ScaleAboutCenter(const Point& s) {
    // Example: left 0, right 10, s.x 2 gives dx -0.5, newRight 15 and newLeft -5, so the width
    // doubles about the centre 5.
    const float dx = (1 - s.x) * 0.5f;
    const float newRight = right * (1 - dx) + left * dx;
    const float newLeft = right * dx + left * (1 - dx);
    left = newLeft;
    right = newRight;
    const float dy = (1 - s.y) * 0.5f;
    const float newBottom = bottom * (1 - dy) + top * dy;
    const float newTop = bottom * dy + top * (1 - dy);
    top = newTop;
    bottom = newBottom;
}

bool RectF::Contains(const Point& p) const {
    // Strict comparisons make edges and zero-width rectangles contain nothing.
    const bool insideX = (left < p.x && p.x < right) || (right < p.x && p.x < left);
    const bool insideY = (top < p.y && p.y < bottom) || (bottom < p.y && p.y < top);
    return insideX && insideY;
}

void RectF::ToIntRect(int& l, int& t, int& r, int& b) const {
    // The cast truncates toward zero, so -1.5 becomes -1 and 1.5 becomes 1.
    l = static_cast<int>(left);
    t = static_cast<int>(top);
    r = static_cast<int>(right);
    b = static_cast<int>(bottom);
}
