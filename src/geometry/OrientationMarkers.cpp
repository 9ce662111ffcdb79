#include "geometry/OrientationMarkers.h"

#include <algorithm>
#include <array>
#include <cmath>

std::string OrientationLetters(const Vector3& direction) {
    const Vector3 unit = direction.Normalized();
    struct Component {
        double value;
        char positive;
        char negative;
    };
    std::array<Component, 3> components{{{unit.x, 'L', 'R'}, {unit.y, 'P', 'A'}, {unit.z, 'H', 'F'}}};
    std::stable_sort(components.begin(), components.end(), [](const Component& a, const Component& b) {
        return std::fabs(a.value) > std::fabs(b.value);
    });
    std::string letters;
    for (const Component& c : components)
        if (std::fabs(c.value) >= 0.2)
            letters += c.value > 0 ? c.positive : c.negative;
    return letters;
}

OrientationMarkers MarkersForDisplay(const CImagePlane& plane, const Matrix3x3& sourceToImage) {
    if (!plane.HasGeometry())
        return {};
    // The displayed axes taken back to the stored pixels through the inverse of the linear part.
    const float a = sourceToImage.m[0][0], b = sourceToImage.m[0][1];
    const float c = sourceToImage.m[1][0], d = sourceToImage.m[1][1];
    const float determinant = a * d - b * c;
    if (!(std::fabs(determinant) > 1e-12f))
        return {};
    // Row vectors: stored (sx, sy) shows as (sx a + sy c, sx b + sy d); invert for (1, 0) and (0, 1).
    const double rightX = d / determinant, rightY = -b / determinant;
    const double downX = -c / determinant, downY = a / determinant;
    auto patient = [&](double sx, double sy) {
        return plane.RowDirection() * (sx * plane.ColumnSpacing()) +
               plane.ColumnDirection() * (sy * plane.RowSpacing());
    };
    const Vector3 right = patient(rightX, rightY), down = patient(downX, downY);
    return {OrientationLetters(-right), OrientationLetters(right), OrientationLetters(-down),
            OrientationLetters(down)};
}
