/*
 * Implements the three-point angle, each point a shared pointer that stays empty until set and is
 * skipped while missing. Hit testing tries the first end, the vertex and the second end in that
 * order before the arms. BeginTrack picks a point rule from the hit, Track moves one point or all
 * three and recomputes the angle, and EndTrack clears the rule before the base clears the hit
 * code.
 */
#include "annotation/MAngleObject.h"

#include <cmath>

#include "imaging/Graphics.h"
#include "view/Matrix3x3.h"

namespace {

constexpr float pi = 3.14159274f;

bool IsNear(const std::shared_ptr<Point>& handle, const Point& point) {
    if (!handle)
        return false;
    const float dx = point.x - handle->x;
    const float dy = point.y - handle->y;
    return std::sqrt(dx * dx + dy * dy) < CAnnotationObject::handleRadius;
}

// Closeness is to the whole line through end and vertex, so a point beyond the vertex or past the
// end still counts as on the arm.
bool IsOnArm(const std::shared_ptr<Point>& end, const std::shared_ptr<Point>& vertex, const Point& point) {
    return end && vertex && static_cast<double>(CAnnotationObject::LineCloseness(point, *end, *vertex)) < 0.3;
}

void Offset(const std::shared_ptr<Point>& point, float dx, float dy) {
    if (point) {
        point->x += dx;
        point->y += dy;
    }
}

} // namespace

void CMAngleObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (graphics)
        graphics->DrawAngleObject(*this);
}

int CMAngleObject::IsOnObject(const Point& point, float) const {
    return IsOnArm(firstEnd, vertex, point) || IsOnArm(secondEnd, vertex, point) ? 2 : 0;
}

void CMAngleObject::GetHandles(std::vector<Point>& handles) const {
    handles.clear();
    for (const auto& point : {firstEnd, vertex, secondEnd}) {
        if (point)
            handles.push_back(*point);
    }
}

int CMAngleObject::HitTestHandles(const Point& point) const {
    if (IsNear(firstEnd, point))
        return HIT_FIRST_END;
    if (IsNear(vertex, point))
        return HIT_VERTEX;
    if (IsNear(secondEnd, point))
        return HIT_SECOND_END;
    return IsOnObject(point, handleRadius) != 0 ? HIT_BODY : HIT_NOTHING;
}

void CMAngleObject::UpdateMeasurement() {
    if (!firstEnd || !vertex || !secondEnd)
        return;
    const float ux = firstEnd->x - vertex->x;
    const float uy = firstEnd->y - vertex->y;
    const float vx = secondEnd->x - vertex->x;
    const float vy = secondEnd->y - vertex->y;
    // atan2 of the cross and dot products gives the signed angle between the arms, and fabs folds
    // it to 0..180: arms (1,0) and (0,1) give atan2(1, 0), i.e. 90 degrees. A zero-length arm
    // makes both products 0, and atan2(0, 0) gives 0.
    angle = std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy)) * 180 / pi;
}

void CMAngleObject::TransformGeometry(const Matrix3x3& step) {
    for (auto* point : {&firstEnd, &vertex, &secondEnd}) {
        if (*point)
            **point = step.Apply(**point);
    }
}

int CMAngleObject::BeginTrack(TrackEvent& event) {
    hitCode = HitTestHandles(event.point);
    event.hitCode = hitCode;
    trackPoint = event.point;
    switch (hitCode) {
    case HIT_NOTHING:
        return 2;
    case HIT_BODY:
    case HIT_MOVE:
        pointRule = PointRule::MoveAll;
        break;
    case HIT_FIRST_END:
        pointRule = PointRule::FirstEnd;
        break;
    case HIT_VERTEX:
        pointRule = PointRule::Vertex;
        break;
    case HIT_SECOND_END:
        pointRule = PointRule::SecondEnd;
        break;
    default:
        pointRule = PointRule::None;
        break;
    }
    return hitCode == HIT_BODY ? 1 : 0;
}

int CMAngleObject::Track(TrackEvent& event) {
    if (hitCode == HIT_NOTHING)
        return -1;
    event.hitCode = hitCode;
    const Point p = event.point;
    // MoveAll adds the step since the previous event, so the movement accumulates; a point rule
    // puts the point at the pointer itself, snapping a handle grabbed slightly off centre. Each
    // Set makes a new Point, so pointers handed out earlier by the getters keep the old position.
    switch (pointRule) {
    case PointRule::MoveAll:
        Offset(firstEnd, p.x - trackPoint.x, p.y - trackPoint.y);
        Offset(vertex, p.x - trackPoint.x, p.y - trackPoint.y);
        Offset(secondEnd, p.x - trackPoint.x, p.y - trackPoint.y);
        break;
    case PointRule::FirstEnd:
        SetFirstEnd(p);
        break;
    case PointRule::Vertex:
        SetVertex(p);
        break;
    case PointRule::SecondEnd:
        SetSecondEnd(p);
        break;
    case PointRule::None:
        break;
    }
    event.point = Point{p.x - trackPoint.x, p.y - trackPoint.y};
    trackPoint = p;
    UpdateMeasurement();
    return 0;
}

// The point rule is reset here; the base resets the resize rule and the hit code, after which
// Track returns -1.
int CMAngleObject::EndTrack(TrackEvent& event) {
    pointRule = PointRule::None;
    return CAnnotationObject::EndTrack(event);
}
