#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotation/TrackObject.h"
#include "model/BaseObject.h"
#include "util/LengthFormat.h"
#include "view/Point.h"
#include "view/RectF.h"

class CImageObject;
class CModalityPixels;
enum class RegionShape;
struct Matrix3x3;

// A measurement or annotation drawn on an image, in image coordinates; owned by that image. The
// bounds are its geometry, kept in the order the user drew them (not normalised). The base class
// carries the drag rules of the box-shaped and line-shaped measurements.
class CAnnotationObject : public CBaseObject, public ITrackObject {
public:
    CAnnotationObject();

    // 2 when the point lies on the annotation, else 0. The tolerance is not used.
    virtual int IsOnObject(const Point& point, float tolerance) const = 0;
    // Handle points in image coordinates.
    virtual void GetHandles(std::vector<Point>& handles) const;
    // Whether a corner drag keeps the proportions without Shift; no class does.
    virtual bool KeepAspect(const Point& center, const Point& point, unsigned flags) const;
    // A handle code (a handle within 2 image pixels, in list order), HIT_BODY or HIT_NOTHING.
    virtual int HitTestHandles(const Point& point) const;
    // Recomputes the cached measurements; the base only zeroes them.
    virtual void UpdateMeasurement();
    // Moves the geometry with its image's picture: `step` maps the old image coordinates to the
    // new ones. The measurements are not recomputed here.
    virtual void TransformGeometry(const Matrix3x3& step);

    int BeginTrack(TrackEvent& event) override;
    int Track(TrackEvent& event) override;
    int EndTrack(TrackEvent& event) override;
    int CancelTrack() override;
    void DrawHandles(std::shared_ptr<CGraphics> graphics) override;
    CursorId QueryCursor(const Point& point) override;
    int HitTest(const Point& point) override;
    int HitTestInto(const Point& point, TrackHit& result) override;
    int AcceptPress(TrackEvent& event) override;

    void SetImage(CImageObject* owner) { image = owner; }
    CImageObject* GetImage() const { return image; }
    // Perimeter or length in the unit of GetBasis (image pixels for the calibration line).
    float GetMeasure() const { return measure; }
    // In the square of that unit; 0 for lines and angles.
    float GetArea() const { return area; }
    // What the measure and area counted when they were last computed.
    LengthBasis GetBasis() const { return basis; }
    // Millimetres per image pixel (horizontal, vertical) from the image's measure scale; (1, 1)
    // without an image.
    Point GetMeasureSpacing() const;
    // The statistics of the image's values inside the shape, on the current frame as displayed
    // ("Mean ...", "Min ...", "n ..." on three lines); empty for shapes without an area or an image without
    // readable pixels.
    std::wstring GetStatisticsLabel() const;

    RectF GetRect() const;
    void SetRect(const RectF& rect);
    int GetHitCode() const { return hitCode; }

    // The cursor that belongs to a hit code.
    static CursorId CursorForHitCode(int code);
    // How far p lies off the line through a and b, on the line's own scale (0 on the line).
    static float LineCloseness(const Point& p, const Point& a, const Point& b);

    // Smallest width or height a resize may leave.
    static constexpr float minimumSize = 0.001f;
    // A handle is hit within this distance in image pixels.
    static constexpr float handleRadius = 2.0f;

protected:
    enum class ResizeRule {
        Refuse,
        Move,
        NoChange,
        CornerTopLeft,
        CornerTopRight,
        CornerBottomRight,
        CornerBottomLeft,
        EdgeTop,
        EdgeRight,
        EdgeBottom,
        EdgeLeft,
    };

    // Which pixels the statistics take; false for shapes without statistics.
    virtual bool GetStatisticsRegion(RegionShape& shape) const;
    // Index of the first handle within handleRadius of the point, or -1.
    int FindHandle(const std::vector<Point>& handles, const Point& point) const;
    // Shared by the rectangle and the ellipse: four corners, then the four edge middles.
    void GetBoxHandles(std::vector<Point>& handles) const;
    // Shared by the two lines, whose geometry is the segment (left, top)-(right, bottom).
    void GetSegmentHandles(std::vector<Point>& handles) const;
    int HitTestSegmentHandles(const Point& point) const;
    int IsOnSegment(const Point& point) const;
    // Length of the segment scaled by (sx, sy) millimetres per pixel.
    float SegmentLength(const Point& spacing) const;
    // GetMeasureSpacing, noting the basis the measurement is made in.
    Point MeasureSpacing();
    // Applies `resizeRule` for a move from trackPoint to p; negative when the step is refused.
    int ApplyResizeRule(const Point& p, unsigned flags);
    int ResizeCorner(Point p, unsigned flags);
    int ResizeEdge(const Point& p, unsigned flags);

    int hitCode = HIT_NOTHING;
    Point trackPoint;
    ResizeRule resizeRule = ResizeRule::Refuse;
    float aspect = 0;
    RectF startBounds;
    float measure = 0;
    float area = 0;
    LengthBasis basis = LengthBasis::Pixels;
    CImageObject* image = nullptr;

private:
    // The last statistics line and what it was computed from.
    mutable std::shared_ptr<const CModalityPixels> statisticsPixels;
    mutable RectF statisticsRect;
    mutable std::wstring statisticsLabel;
};
