#pragma once

#include "annotation/AnnotationObject.h"

// A distance measurement: the segment from (left, top) to (right, bottom), its length in
// millimetres.
class CMDistanceObject : public CAnnotationObject {
public:
    void Draw(std::shared_ptr<CGraphics> graphics) override;
    // Close to the line (LineCloseness below 0.1) and within its box, edges included.
    int IsOnObject(const Point& point, float tolerance) const override;
    // The first point (code HIT_TOP_LEFT), then the second (HIT_BOTTOM_RIGHT).
    void GetHandles(std::vector<Point>& handles) const override;
    int HitTestHandles(const Point& point) const override;
    void UpdateMeasurement() override;
};
