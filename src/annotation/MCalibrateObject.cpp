/*
 * A calibration line: drawn, hit-tested and given handles through the shared two-point segment
 * helpers, and measured in image pixels.
 */
#include "annotation/MCalibrateObject.h"

#include "imaging/Graphics.h"

void CMCalibrateObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (graphics)
        graphics->DrawCalibrationObject(*this);
}

int CMCalibrateObject::IsOnObject(const Point& point, float) const {
    return IsOnSegment(point);
}

void CMCalibrateObject::GetHandles(std::vector<Point>& handles) const {
    GetSegmentHandles(handles);
}

int CMCalibrateObject::HitTestHandles(const Point& point) const {
    return HitTestSegmentHandles(point);
}

void CMCalibrateObject::UpdateMeasurement() {
    // Unit spacing, unlike the distance line's MeasureSpacing, keeps the length in pixels; a
    // segment has no area, so area is reset to 0.
    measure = SegmentLength(Point{1.0f, 1.0f});
    area = 0;
}
