#pragma once

#include "annotation/AnnotationObject.h"

// An angle measured from three clicks: the end of the first arm, the vertex and the end of the
// second arm. Points that are not set yet are neither drawn nor offered as handles. The bounds
// are not used.
class CMAngleObject : public CAnnotationObject {
public:
    void Draw(std::shared_ptr<CGraphics> graphics) override;
    // Close to the line through either arm (LineCloseness below 0.3), with no limit along it.
    int IsOnObject(const Point& point, float tolerance) const override;
    // The points that are set, in the order first end, vertex, second end.
    void GetHandles(std::vector<Point>& handles) const override;
    // HIT_FIRST_END, HIT_VERTEX, HIT_SECOND_END, HIT_BODY or HIT_NOTHING.
    int HitTestHandles(const Point& point) const override;
    // The unsigned angle between the arms in degrees (0 to 180), in image pixels; kept while a
    // point is missing.
    void UpdateMeasurement() override;
    // Moves the three points.
    void TransformGeometry(const Matrix3x3& step) override;

    // A body hit moves every point; a point hit moves that point only.
    int BeginTrack(TrackEvent& event) override;
    int Track(TrackEvent& event) override;
    int EndTrack(TrackEvent& event) override;

    void SetFirstEnd(const Point& point) { firstEnd = std::make_shared<Point>(point); }
    void SetVertex(const Point& point) { vertex = std::make_shared<Point>(point); }
    void SetSecondEnd(const Point& point) { secondEnd = std::make_shared<Point>(point); }
    // Empty until set.
    std::shared_ptr<const Point> GetFirstEnd() const { return firstEnd; }
    std::shared_ptr<const Point> GetVertex() const { return vertex; }
    std::shared_ptr<const Point> GetSecondEnd() const { return secondEnd; }
    float GetAngle() const { return angle; }

private:
    enum class PointRule { None, MoveAll, FirstEnd, Vertex, SecondEnd };

    float angle = 0;
    std::shared_ptr<Point> firstEnd;
    std::shared_ptr<Point> vertex;
    std::shared_ptr<Point> secondEnd;
    PointRule pointRule = PointRule::None;
};
