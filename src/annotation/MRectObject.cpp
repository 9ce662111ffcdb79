/*
 * A rectangle measurement: drawn by the graphics, hit inside its bounds, resized by box handles,
 * and measured after scaling by the image spacing.
 */
#include "annotation/MRectObject.h"

#include "imaging/Graphics.h"
#include "imaging/ModalityPixels.h"

void CMRectObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (graphics)
        graphics->DrawRectObject(*this);
}

int CMRectObject::IsOnObject(const Point& point, float) const {
    return GetRect().Contains(point) ? 2 : 0;
}

void CMRectObject::GetHandles(std::vector<Point>& handles) const {
    GetBoxHandles(handles);
}

void CMRectObject::UpdateMeasurement() {
    RectF r = GetRect();
    // Scaling the pixel bounds by the spacing gives millimetres: 10 by 20 px at 0.5 mm becomes 5
    // by 10, so perimeter 30 and area 50.
    r.ScaleAboutCenter(MeasureSpacing());
    measure = r.Perimeter();
    area = r.Area();
}

bool CMRectObject::GetStatisticsRegion(RegionShape& shape) const {
    shape = RegionShape::Rectangle;
    return true;
}
