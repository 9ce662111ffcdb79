#pragma once

#include "view/Point.h"

// A rectangle of floats, laid out as the bounds of a model object. It need not be normalised:
// right may be less than left and bottom less than top while the user drags.
struct RectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    // Absolute extents.
    float Width() const;
    float Height() const;
    void Offset(const Point& d);
    void Normalize();
    Point Center() const;
    // Keeps the centre and multiplies the signed width and height by s.x and s.y.
    void ScaleAboutCenter(const Point& s);
    // Strictly inside, in either order of each pair; edges and degenerate rectangles contain nothing.
    bool Contains(const Point& p) const;
    float Perimeter() const { return 2 * (Width() + Height()); }
    float Area() const { return Width() * Height(); }
    // Each coordinate truncated toward zero.
    void ToIntRect(int& l, int& t, int& r, int& b) const;
};
