/*
 * Splits drawing between CGraphics, the facade that images and annotations call, and a
 * CGraphicsImpl back-end that does the platform drawing. The facade maps image targets to window
 * coordinates itself and forwards measurements unchanged, so the back-end maps those through its
 * own copy of the mapping. SetCoordsMapping keeps both copies the same. Every facade draw answers
 * false without a back-end, and the back-end's static and protected helpers build label texts and
 * map points and rectangles for the concrete drawing code.
 */
#include "imaging/Graphics.h"

#include <locale>
#include <sstream>

#include "app/VLSetting.h"
#include "util/LengthFormat.h"
#include "view/CoordsMapping.h"

std::wstring CGraphicsImpl::ShapeLabel(float perimeter, float area, int unit, LengthBasis basis) {
    return L"Perim.:" + FormatLength(perimeter, unit, basis) + L"\nArea:" + FormatArea(area, unit, basis);
}

std::wstring CGraphicsImpl::LengthLabel(float length, int unit, LengthBasis basis) {
    return FormatLength(length, unit, basis);
}

// The classic locale keeps a '.' decimal point whatever the global locale is; fixed notation with
// precision 2 turns 90.5 into "90.50°".
std::wstring CGraphicsImpl::AngleLabel(float degrees) {
    std::wostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed);
    text.precision(2);
    text << degrees << L"\u00B0";
    return text.str();
}

// The casts truncate toward zero, so a mapped 10.9 gives 10 and -0.7 gives 0; a null mapping
// passes the image coordinates through.
void CGraphicsImpl::MapToWindow(const Point& point, int& x, int& y) const {
    Point mapped = point;
    if (mapping)
        mapping->ImageToWindowPoint(mapped);
    x = static_cast<int>(mapped.x);
    y = static_cast<int>(mapped.y);
}

void CGraphicsImpl::MapToWindow(const RectF& rect, int& left, int& top, int& right, int& bottom) const {
    RectF mapped = rect;
    if (mapping)
        mapping->ImageToWindowRect(mapped);
    mapped.ToIntRect(left, top, right, bottom);
}

// Without settings, labels fall back to millimetres.
int CGraphicsImpl::GetLabelUnit() const {
    const auto settings = GetSettings();
    return settings ? settings->GetUnit() : UNIT_MILLIMETER;
}

CGraphics::CGraphics(std::unique_ptr<CGraphicsImpl> impl) : impl(std::move(impl)) {}

CGraphics::~CGraphics() = default;

// Uses the facade's own mapping; when it is null, the target's image coordinates are taken as
// window coordinates.
RectF CGraphics::MapTarget(const CBounds& target) const {
    RectF rect{target.left, target.top, target.right, target.bottom};
    if (mapping)
        mapping->ImageToWindowRect(rect);
    return rect;
}

bool CGraphics::DrawDicomImage(const std::shared_ptr<DicomImage>& image, unsigned frame,
                               const CBounds& target) {
    return impl && impl->DrawDicomImage(image, frame, MapTarget(target));
}

bool CGraphics::DrawBitmap(const std::shared_ptr<CPicture>& bitmap, const CBounds& target) {
    return impl && impl->DrawBitmap(bitmap, MapTarget(target));
}

bool CGraphics::DrawRectObject(const CMRectObject& object) {
    return impl && impl->DrawRectObject(object);
}

bool CGraphics::DrawEllipseObject(const CMEllipseObject& object) {
    return impl && impl->DrawEllipseObject(object);
}

bool CGraphics::DrawDistanceObject(const CMDistanceObject& object) {
    return impl && impl->DrawDistanceObject(object);
}

bool CGraphics::DrawCalibrationObject(const CMCalibrateObject& object) {
    return impl && impl->DrawCalibrationObject(object);
}

bool CGraphics::DrawAngleObject(const CMAngleObject& object) {
    return impl && impl->DrawAngleObject(object);
}

bool CGraphics::DrawHandles(std::vector<Point> points) {
    return impl && impl->DrawHandles(std::move(points));
}

// Both copies must change together: images are mapped with the facade's copy, measurements with
// the back-end's.
void CGraphics::SetCoordsMapping(ICoordsMapping* value) {
    mapping = value;
    if (impl)
        impl->SetCoordsMapping(value);
}
