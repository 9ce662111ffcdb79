/*
 * Gives every image annotation the same handle lookup, hit testing and drag handling. Hit testing
 * tries the handles first and falls back to the body. BeginTrack records the hit code, the start
 * bounds and their aspect, and picks a resize rule. Each Track applies that rule, puts back the
 * last accepted bounds when the rule refuses, and recomputes the measurement; EndTrack clears the
 * rule and the hit code. The segment helpers treat (left, top)-(right, bottom) as a line's two
 * ends, and the statistics line is cached on the pixel set and rectangle it came from.
 */
#include "annotation/AnnotationObject.h"

#include <cmath>

#include "annotation/MeasureUnit.h"
#include "imaging/Graphics.h"
#include "imaging/ImageObject.h"
#include "imaging/ModalityPixels.h"
#include "view/Matrix3x3.h"

namespace {

float SignOf(float value) {
    return value < 0 ? -1.0f : 1.0f;
}

} // namespace

CAnnotationObject::CAnnotationObject() : CBaseObject(KIND_ANNOTATION, 0, L"") {}

void CAnnotationObject::GetHandles(std::vector<Point>& handles) const {
    handles.clear();
}

bool CAnnotationObject::KeepAspect(const Point&, const Point&, unsigned) const {
    return false;
}

// The handle's list index is itself the hit code; the base's handle list is empty, so only the
// body test can succeed there.
int CAnnotationObject::HitTestHandles(const Point& point) const {
    std::vector<Point> handles;
    GetHandles(handles);
    const int handle = FindHandle(handles, point);
    if (handle >= 0)
        return handle;
    return IsOnObject(point, handleRadius) != 0 ? HIT_BODY : HIT_NOTHING;
}

void CAnnotationObject::UpdateMeasurement() {
    measure = 0;
    area = 0;
}

// The first match wins, so where handles overlap (a zero-sized box puts all eight on one point)
// the lowest index is returned; a point exactly 2 pixels away misses.
int CAnnotationObject::FindHandle(const std::vector<Point>& handles, const Point& point) const {
    for (size_t i = 0; i < handles.size(); ++i) {
        const float dx = point.x - handles[i].x;
        const float dy = point.y - handles[i].y;
        if (std::sqrt(dx * dx + dy * dy) < handleRadius)
            return static_cast<int>(i);
    }
    return -1;
}

// The corners go clockwise from (left, top) and follow the bounds as drawn, so for a box dragged
// right to left "left" is the larger x.
void CAnnotationObject::GetBoxHandles(std::vector<Point>& handles) const {
    const RectF r = GetRect();
    const float middleX = (r.left + r.right) / 2;
    const float middleY = (r.top + r.bottom) / 2;
    handles = {{r.left, r.top},  {r.right, r.top},   {r.right, r.bottom}, {r.left, r.bottom},
               {middleX, r.top}, {r.right, middleY}, {middleX, r.bottom}, {r.left, middleY}};
}

void CAnnotationObject::GetSegmentHandles(std::vector<Point>& handles) const {
    handles = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
}

// Mapping the ends to corner codes makes BeginTrack choose the corner resize rules: dragging the
// first end moves (left, top) while (right, bottom) stays fixed.
int CAnnotationObject::HitTestSegmentHandles(const Point& point) const {
    std::vector<Point> handles;
    GetSegmentHandles(handles);
    // The end points drag with the corner rules of (left, top) and (right, bottom).
    switch (FindHandle(handles, point)) {
    case 0:
        return HIT_TOP_LEFT;
    case 1:
        return HIT_BOTTOM_RIGHT;
    default:
        return IsOnObject(point, handleRadius) != 0 ? HIT_BODY : HIT_NOTHING;
    }
}

// The line test ignores the ends, so the normalised box cuts the segment off at them. Example:
// a=(0,0), b=(10,10), p=(5,5.04) gives closeness |0.5 - 0.504| = 0.004 and lies inside the box, so
// 2.
int CAnnotationObject::IsOnSegment(const Point& point) const {
    const Point a{bounds.left, bounds.top};
    const Point b{bounds.right, bounds.bottom};
    // The negated comparison also treats a NaN closeness as off the line.
    if (!(static_cast<double>(LineCloseness(point, a, b)) < 0.1))
        return 0;
    RectF box = GetRect();
    box.Normalize();
    const bool inside =
        box.left <= point.x && point.x <= box.right && box.top <= point.y && point.y <= box.bottom;
    return inside ? 2 : 0;
}

// Width and height are scaled by the spacing before the diagonal is taken; e.g. a 30 by 40 pixel
// segment at 0.5 mm per pixel measures sqrt(15² + 20²) = 25.
float CAnnotationObject::SegmentLength(const Point& spacing) const {
    RectF r = GetRect();
    r.ScaleAboutCenter(spacing);
    const float dx = r.right - r.left;
    const float dy = r.bottom - r.top;
    return std::sqrt(dx * dx + dy * dy);
}

// Returns 2 for a miss, 1 for a body hit and 0 otherwise. The start bounds captured here are the
// base from which each later corner or edge step is computed.
int CAnnotationObject::BeginTrack(TrackEvent& event) {
    hitCode = HitTestHandles(event.point);
    event.hitCode = hitCode;
    trackPoint = event.point;
    if (hitCode == HIT_NOTHING)
        return 2;
    startBounds = GetRect();
    const float height = startBounds.Height();
    // A height at or below 0.0001 gives 0, which later refuses any proportional corner drag; 40
    // wide by 20 high gives 2.
    aspect = height <= 0.0001f ? 0.0f : startBounds.Width() / height;
    switch (hitCode) {
    case HIT_TOP_LEFT:
        resizeRule = ResizeRule::CornerTopLeft;
        break;
    case HIT_TOP_RIGHT:
        resizeRule = ResizeRule::CornerTopRight;
        break;
    case HIT_BOTTOM_RIGHT:
        resizeRule = ResizeRule::CornerBottomRight;
        break;
    case HIT_BOTTOM_LEFT:
        resizeRule = ResizeRule::CornerBottomLeft;
        break;
    case HIT_TOP:
        resizeRule = ResizeRule::EdgeTop;
        break;
    case HIT_RIGHT:
        resizeRule = ResizeRule::EdgeRight;
        break;
    case HIT_BOTTOM:
        resizeRule = ResizeRule::EdgeBottom;
        break;
    case HIT_LEFT:
        resizeRule = ResizeRule::EdgeLeft;
        break;
    case HIT_BODY:
    case HIT_MOVE:
        resizeRule = ResizeRule::Move;
        break;
    case HIT_ROTATE:
    case HIT_NO_CHANGE:
        resizeRule = ResizeRule::NoChange;
        break;
    // Refuse rejects every Track step, so for an unknown code the bounds never change.
    default:
        resizeRule = ResizeRule::Refuse;
        break;
    }
    return hitCode == HIT_BODY ? 1 : 0;
}

// A refused step restores the bounds from before this event, not the start bounds, so the shape
// stays at its last accepted size; the event's point is handed back as the movement since the
// previous event.
int CAnnotationObject::Track(TrackEvent& event) {
    if (hitCode == HIT_NOTHING)
        return -1;
    event.hitCode = hitCode;
    const Point p = event.point;
    const RectF accepted = GetRect();
    if (ApplyResizeRule(p, event.flags) < 0)
        SetRect(accepted);
    event.point = Point{p.x - trackPoint.x, p.y - trackPoint.y};
    trackPoint = p;
    UpdateMeasurement();
    return 0;
}

int CAnnotationObject::EndTrack(TrackEvent&) {
    resizeRule = ResizeRule::Refuse;
    hitCode = HIT_NOTHING;
    return 0;
}

int CAnnotationObject::CancelTrack() {
    return 0;
}

void CAnnotationObject::DrawHandles(std::shared_ptr<CGraphics> graphics) {
    if (!graphics)
        return;
    std::vector<Point> handles;
    GetHandles(handles);
    graphics->DrawHandles(handles);
}

CursorId CAnnotationObject::QueryCursor(const Point& point) {
    return CursorForHitCode(HitTestHandles(point));
}

int CAnnotationObject::HitTest(const Point& point) {
    return HitTestHandles(point);
}

int CAnnotationObject::HitTestInto(const Point& point, TrackHit& result) {
    result.hitCode = HitTestHandles(point);
    result.detail = 0;
    return result.hitCode;
}

int CAnnotationObject::AcceptPress(TrackEvent&) {
    return -1;
}

// Same spacing as MeasureSpacing, without recording the basis, so it can be asked on a const
// object.
Point CAnnotationObject::GetMeasureSpacing() const {
    if (!image)
        return Point{1.0f, 1.0f};
    const MeasureScale scale = image->GetMeasureScale();
    return Point{scale.x, scale.y};
}

bool CAnnotationObject::GetStatisticsRegion(RegionShape&) const {
    return false;
}

std::wstring CAnnotationObject::GetStatisticsLabel() const {
    RegionShape shape = RegionShape::Rectangle;
    // No image or no statistics region gives an empty line and leaves the cache untouched.
    if (!image || !GetStatisticsRegion(shape))
        return L"";
    // Asked at every paint: the image hands out the same pixels until its frame or its pixels
    // change, so an unchanged shape reuses its line.
    const auto pixels = image->GetModalityPixels();
    const RectF rect = GetRect();
    // The rectangle is compared exactly and the pixels by pointer, so any change recomputes; a
    // null pixel pointer caches an empty line.
    const bool same = pixels == statisticsPixels && rect.left == statisticsRect.left &&
                      rect.top == statisticsRect.top && rect.right == statisticsRect.right &&
                      rect.bottom == statisticsRect.bottom;
    if (!same) {
        statisticsPixels = pixels;
        statisticsRect = rect;
        statisticsLabel =
            pixels ? FormatRegionStatistics(pixels->Measure(shape, rect), pixels->GetUnit()) : L"";
    }
    return statisticsLabel;
}

Point CAnnotationObject::MeasureSpacing() {
    if (!image) {
        basis = LengthBasis::Pixels;
        return Point{1.0f, 1.0f};
    }
    const MeasureScale scale = image->GetMeasureScale();
    basis = scale.basis;
    return Point{scale.x, scale.y};
}

// Only the two stored corners are mapped, and they are stored in the order they come out, not
// normalised.
void CAnnotationObject::TransformGeometry(const Matrix3x3& step) {
    const Point first = step.Apply(Point{bounds.left, bounds.top});
    const Point second = step.Apply(Point{bounds.right, bounds.bottom});
    SetRect(RectF{first.x, first.y, second.x, second.y});
}

RectF CAnnotationObject::GetRect() const {
    return RectF{bounds.left, bounds.top, bounds.right, bounds.bottom};
}

void CAnnotationObject::SetRect(const RectF& rect) {
    bounds.left = rect.left;
    bounds.top = rect.top;
    bounds.right = rect.right;
    bounds.bottom = rect.bottom;
}

CursorId CAnnotationObject::CursorForHitCode(int code) {
    switch (code) {
    case HIT_TOP_LEFT:
    case HIT_BOTTOM_RIGHT:
        return CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT;
    case HIT_TOP_RIGHT:
    case HIT_BOTTOM_LEFT:
        return CURSOR_SIZE_TOPRIGHT_BOTTOMLEFT;
    case HIT_TOP:
    case HIT_BOTTOM:
        return CURSOR_SIZE_VERTICAL;
    case HIT_RIGHT:
    case HIT_LEFT:
        return CURSOR_SIZE_HORIZONTAL;
    case HIT_ROTATE:
        return CURSOR_ROTATE;
    case HIT_BODY:
    case HIT_MOVE:
        return CURSOR_MOVE;
    case HIT_FIRST_END:
    case HIT_VERTEX:
    case HIT_SECOND_END:
        return CURSOR_MOVE_POINT;
    default:
        return CURSOR_NONE;
    }
}

// The fractions of the way along x and along y agree on the line; for a nearly vertical or
// horizontal line (difference below 0.1) the plain pixel distance across is used. Example:
// a=(0,0), b=(10,20), p=(5,11) gives |0.5 - 0.55| = 0.05. Because of this scale, a fixed tolerance
// is tighter in pixels for a short line.
float CAnnotationObject::LineCloseness(const Point& p, const Point& a, const Point& b) {
    const float dx = b.x - a.x;
    if (std::fabs(static_cast<double>(dx)) < 0.1)
        return std::fabs(p.x - a.x);
    const float dy = b.y - a.y;
    if (std::fabs(static_cast<double>(dy)) < 0.1)
        return std::fabs(p.y - a.y);
    return std::fabs((p.x - a.x) / dx - (p.y - a.y) / dy);
}

// Move and NoChange never refuse; Refuse always does.
int CAnnotationObject::ApplyResizeRule(const Point& p, unsigned flags) {
    switch (resizeRule) {
    case ResizeRule::Move:
        // Relative to the previous point, so the movement accumulates event by event.
        bounds.left += p.x - trackPoint.x;
        bounds.right += p.x - trackPoint.x;
        bounds.top += p.y - trackPoint.y;
        bounds.bottom += p.y - trackPoint.y;
        return 0;
    case ResizeRule::NoChange:
        return 0;
    case ResizeRule::CornerTopLeft:
    case ResizeRule::CornerTopRight:
    case ResizeRule::CornerBottomRight:
    case ResizeRule::CornerBottomLeft:
        return ResizeCorner(p, flags);
    case ResizeRule::EdgeTop:
    case ResizeRule::EdgeRight:
    case ResizeRule::EdgeBottom:
    case ResizeRule::EdgeLeft:
        return ResizeEdge(p, flags);
    case ResizeRule::Refuse:
        break;
    }
    return -3;
}

// Each step restarts from the start bounds, so the result depends only on the current point and
// the fixed opposite corner.
int CAnnotationObject::ResizeCorner(Point p, unsigned flags) {
    SetRect(startBounds);
    const RectF& s = startBounds;
    const Point center = s.Center();
    Point fixed;
    switch (resizeRule) {
    case ResizeRule::CornerTopLeft:
        fixed = Point{s.right, s.bottom};
        break;
    case ResizeRule::CornerTopRight:
        fixed = Point{s.left, s.bottom};
        break;
    case ResizeRule::CornerBottomRight:
        fixed = Point{s.left, s.top};
        break;
    default:
        fixed = Point{s.right, s.top};
        break;
    }
    // Control mirrors the pointer through the start centre: centre (10,10) and pointer (14,16) fix
    // (6,4), so the box grows symmetrically.
    if (flags & MOUSE_CONTROL)
        fixed = Point{2 * center.x - p.x, 2 * center.y - p.y};

    if ((flags & MOUSE_SHIFT) || KeepAspect(center, p, flags)) {
        // A shape without height or width has no proportion to keep: keeping it would need a
        // zero-sized result, which the minimum size refuses anyway, and dividing by it would
        // give an infinite coordinate.
        if (!(aspect > 0))
            return -3;
        const float dx = p.x - fixed.x;
        const float dy = p.y - fixed.y;
        // The axis that moved further relative to the aspect decides, and the other is derived.
        // Example: aspect 2, fixed (0,0), pointer (10,3): |10/3| > 2, so y becomes 10 / 2 = 5.
        // With dy = 0 the ratio is infinite and takes this branch; 0/0 is NaN and takes the other,
        // where the zero dx refuses.
        if (std::fabs(dx / dy) > aspect) {
            if (std::fabs(dy) < minimumSize)
                return -3;
            p.y = fixed.y + SignOf(dy) * std::fabs(dx) / aspect;
        } else {
            if (std::fabs(dx) < minimumSize)
                return -3;
            p.x = fixed.x + SignOf(dx) * std::fabs(dy) * aspect;
        }
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return -3;
    }
    // Holds for every corner drag; the absolute values let the box flip past the fixed corner as
    // long as each side stays at least minimumSize.
    if (std::fabs(p.x - fixed.x) < minimumSize || std::fabs(p.y - fixed.y) < minimumSize)
        return -3;

    // The dragged corner keeps its own place in the stored order, so a pointer past the fixed
    // corner stores a flipped box.
    switch (resizeRule) {
    case ResizeRule::CornerTopLeft:
        SetRect(RectF{p.x, p.y, fixed.x, fixed.y});
        break;
    case ResizeRule::CornerTopRight:
        SetRect(RectF{fixed.x, p.y, p.x, fixed.y});
        break;
    case ResizeRule::CornerBottomRight:
        SetRect(RectF{fixed.x, fixed.y, p.x, p.y});
        break;
    default:
        SetRect(RectF{p.x, fixed.y, fixed.x, p.y});
        break;
    }
    return 0;
}

// The rectangle is stored before the size check; on refusal Track puts the previous bounds back.
int CAnnotationObject::ResizeEdge(const Point& p, unsigned flags) {
    RectF r = startBounds;
    const Point center = startBounds.Center();
    // Control moves the opposite edge to the mirror image through the start centre: with centre y
    // 50, the top dragged to 30 puts the bottom at 70.
    const bool mirror = (flags & MOUSE_CONTROL) != 0;
    switch (resizeRule) {
    case ResizeRule::EdgeTop:
        r.top = p.y;
        if (mirror)
            r.bottom = 2 * center.y - p.y;
        break;
    case ResizeRule::EdgeRight:
        r.right = p.x;
        if (mirror)
            r.left = 2 * center.x - p.x;
        break;
    case ResizeRule::EdgeBottom:
        r.bottom = p.y;
        if (mirror)
            r.top = 2 * center.y - p.y;
        break;
    default:
        r.left = p.x;
        if (mirror)
            r.right = 2 * center.x - p.x;
        break;
    }
    SetRect(r);
    if (r.Width() < minimumSize || r.Height() < minimumSize)
        return -3;
    return 0;
}
