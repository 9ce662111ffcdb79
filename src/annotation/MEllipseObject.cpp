#include "annotation/MEllipseObject.h"

#include <cmath>

#include "imaging/Graphics.h"
#include "imaging/ModalityPixels.h"

namespace {

constexpr float pi = 3.14159274f;

} // namespace

void CMEllipseObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (graphics)
        graphics->DrawEllipseObject(*this);
}

int CMEllipseObject::IsOnObject(const Point& point, float) const {
    return GetRect().Contains(point) ? 2 : 0;
}

void CMEllipseObject::GetHandles(std::vector<Point>& handles) const {
    GetBoxHandles(handles);
}

void CMEllipseObject::UpdateMeasurement() {
    RectF r = GetRect();
    r.Normalize();
    r.ScaleAboutCenter(MeasureSpacing());
    const Point center = r.Center();
    // Half axes, as distances from the middles of the left and top edges to the centre.
    const float a = std::fabs(center.x - r.left);
    const float b = std::fabs(center.y - r.top);
    // Root-mean-square approximation of the perimeter.
    measure = 2 * pi * std::sqrt((a * a + b * b) / 2);
    area = pi * a * b;
}

bool CMEllipseObject::GetStatisticsRegion(RegionShape& shape) const {
    shape = RegionShape::Ellipse;
    return true;
}
