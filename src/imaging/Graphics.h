#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/BaseObject.h"
#include "util/LengthFormat.h"
#include "view/Point.h"
#include "view/RectF.h"

class DicomImage;
class CPicture;
class ICoordsMapping;
class CMRectObject;
class CMEllipseObject;
class CMDistanceObject;
class CMCalibrateObject;
class CMAngleObject;

// The drawing back-end: draws images, measurements and handles on one target (a window's back
// buffer, a printed page). The target itself belongs to the concrete back-end.
class CGraphicsImpl {
public:
    virtual ~CGraphicsImpl() = default;

    // Draws `frame` of the rendered DICOM image stretched into the target, in window coordinates.
    // False when the frame renders to nothing.
    virtual bool DrawDicomImage(const std::shared_ptr<DicomImage>& image, unsigned frame,
                                const RectF& target) = 0;
    // Draws a 24-bit picture stretched into the target, in window coordinates.
    virtual bool DrawBitmap(const std::shared_ptr<CPicture>& bitmap, const RectF& target) = 0;
    // The measurements map their own image coordinates; degenerate shapes draw nothing (false).
    virtual bool DrawRectObject(const CMRectObject& object) = 0;
    virtual bool DrawEllipseObject(const CMEllipseObject& object) = 0;
    virtual bool DrawDistanceObject(const CMDistanceObject& object) = 0;
    virtual bool DrawCalibrationObject(const CMCalibrateObject& object) = 0;
    virtual bool DrawAngleObject(const CMAngleObject& object) = 0;
    // A small unfilled circle around each point given in image coordinates.
    virtual bool DrawHandles(std::vector<Point> points) = 0;

    // The image-to-window mapping; not owned, null for image coordinates as window coordinates.
    virtual void SetCoordsMapping(ICoordsMapping* value) { mapping = value; }
    ICoordsMapping* GetCoordsMapping() const { return mapping; }

    // Label texts: "Perim.:<length>\nArea:<area>", "<length>" and "<degrees>°", lengths and areas
    // in the unit and on the basis of util/LengthFormat.h with two decimals.
    static std::wstring ShapeLabel(float perimeter, float area, int unit, LengthBasis basis);
    static std::wstring LengthLabel(float length, int unit, LengthBasis basis);
    static std::wstring AngleLabel(float degrees);

protected:
    // Image to window coordinates truncated toward zero; unchanged without a mapping.
    void MapToWindow(const Point& point, int& x, int& y) const;
    void MapToWindow(const RectF& rect, int& left, int& top, int& right, int& bottom) const;
    // The unit labels are written in: the settings' measurement unit, read at every call.
    virtual int GetLabelUnit() const;

    ICoordsMapping* mapping = nullptr;
};

// The facade through which images and annotations draw themselves, so that they never touch
// the platform's drawing interface. Images are mapped here from image to window coordinates;
// measurements are handed to the back-end whole.
class CGraphics {
public:
    explicit CGraphics(std::unique_ptr<CGraphicsImpl> impl);
    virtual ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    // The target is in image coordinates. False without a back-end.
    virtual bool DrawDicomImage(const std::shared_ptr<DicomImage>& image, unsigned frame,
                                const CBounds& target);
    virtual bool DrawBitmap(const std::shared_ptr<CPicture>& bitmap, const CBounds& target);
    virtual bool DrawRectObject(const CMRectObject& object);
    virtual bool DrawEllipseObject(const CMEllipseObject& object);
    virtual bool DrawDistanceObject(const CMDistanceObject& object);
    virtual bool DrawCalibrationObject(const CMCalibrateObject& object);
    virtual bool DrawAngleObject(const CMAngleObject& object);
    virtual bool DrawHandles(std::vector<Point> points);

    // Stores the mapping (not owned, may be null) here and in the back-end.
    void SetCoordsMapping(ICoordsMapping* value);
    ICoordsMapping* GetCoordsMapping() const { return mapping; }
    // The back-end, for its user to point it at a target.
    CGraphicsImpl* GetImpl() const { return impl.get(); }

private:
    // The target in window coordinates.
    RectF MapTarget(const CBounds& target) const;

    std::unique_ptr<CGraphicsImpl> impl;
    ICoordsMapping* mapping = nullptr;
};
