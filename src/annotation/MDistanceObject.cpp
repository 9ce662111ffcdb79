/*
 * A distance line: drawn, hit-tested and given handles through the shared segment helpers, with
 * its length scaled by the image's measure spacing.
 */
#include "annotation/MDistanceObject.h"

#include "imaging/Graphics.h"

void CMDistanceObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (graphics)
        graphics->DrawDistanceObject(*this);
}

int CMDistanceObject::IsOnObject(const Point& point, float) const {
    return IsOnSegment(point);
}

void CMDistanceObject::GetHandles(std::vector<Point>& handles) const {
    GetSegmentHandles(handles);
}

int CMDistanceObject::HitTestHandles(const Point& point) const {
    return HitTestSegmentHandles(point);
}

void CMDistanceObject::UpdateMeasurement() {
    // Area stays 0 because a segment has no area.
    measure = SegmentLength(MeasureSpacing());
    area = 0;
}
