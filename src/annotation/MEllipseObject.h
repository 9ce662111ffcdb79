#pragma once

#include "annotation/AnnotationObject.h"

// An ellipse measurement, inscribed in the bounds: perimeter and area in millimetres. The bounds
// keep the press point as (left, top) and the release point as (right, bottom).
class CMEllipseObject : public CAnnotationObject {
public:
    void Draw(std::shared_ptr<CGraphics> graphics) override;
    // Strictly inside the bounds, so the corners outside the ellipse count too.
    int IsOnObject(const Point& point, float tolerance) const override;
    void GetHandles(std::vector<Point>& handles) const override;
    void UpdateMeasurement() override;

protected:
    bool GetStatisticsRegion(RegionShape& shape) const override;
};
