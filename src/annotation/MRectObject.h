#pragma once

#include "annotation/AnnotationObject.h"

// A rectangle measurement: perimeter and area in millimetres. The bounds keep the press point as
// (left, top) and the release point as (right, bottom).
class CMRectObject : public CAnnotationObject {
public:
    void Draw(std::shared_ptr<CGraphics> graphics) override;
    // Strictly inside the bounds; the edges are outside.
    int IsOnObject(const Point& point, float tolerance) const override;
    void GetHandles(std::vector<Point>& handles) const override;
    void UpdateMeasurement() override;

protected:
    bool GetStatisticsRegion(RegionShape& shape) const override;
};
