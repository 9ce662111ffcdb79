#pragma once

#include <optional>
#include <string>

#include "geometry/Vector3.h"
#include "view/Point.h"

class DcmItem;
class DcmTagKey;

// A line segment in image coordinates, e.g. where another image's plane cuts this image.
struct ImageSegment {
    Point from;
    Point to;
};

// The item of the functional-group macro `macro` (e.g. Plane Position Sequence) that applies to `frame`
// of an enhanced multi-frame data set: the per-frame group's, else the shared group's; null when
// neither has it.
DcmItem* FindFrameFunctionalGroup(DcmItem& dataset, unsigned frame, const DcmTagKey& macro);

// Where an image lies in the patient: its plane from Image Position (Patient), Image Orientation
// (Patient) and Pixel Spacing, in the stored pixels' image coordinates (origin at the top-left corner
// of the first pixel, x along a row, y down the columns, one unit per pixel).
class CImagePlane {
public:
    // A plane without geometry: what an image without position or orientation has.
    CImagePlane() = default;
    // `rowDirection` points along a row (growing column index), `columnDirection` down a column;
    // spacings are millimetres between rows (vertical) and between columns (horizontal).
    CImagePlane(const Vector3& firstPixelCentre, const Vector3& rowDirection, const Vector3& columnDirection,
                double rowSpacing, double columnSpacing, unsigned rows, unsigned columns);

    // Reads the plane of `frame` from a data set: the per-frame and shared functional groups of an
    // enhanced multi-frame object first, then the top-level attributes. The plane has no geometry
    // when the position or orientation is missing, unreadable or degenerate; a missing Pixel
    // Spacing counts as 1 mm.
    static CImagePlane FromDataset(DcmItem& dataset, unsigned frame = 0);

    // Whether position and orientation were known; without them nothing below means anything but
    // the size, the thickness and the frame of reference.
    bool HasGeometry() const { return hasGeometry; }
    const Vector3& FirstPixelCentre() const { return origin; }
    const Vector3& RowDirection() const { return rowDirection; }
    const Vector3& ColumnDirection() const { return columnDirection; }
    // The unit normal, row direction × column direction.
    const Vector3& Normal() const { return normal; }
    double RowSpacing() const { return rowSpacing; }
    double ColumnSpacing() const { return columnSpacing; }
    unsigned Rows() const { return rows; }
    unsigned Columns() const { return columns; }
    // Slice Thickness in millimetres; 0 when not given.
    double Thickness() const { return thickness; }
    void SetThickness(double value) { thickness = value; }
    const std::string& FrameOfReferenceUid() const { return frameOfReference; }
    void SetFrameOfReferenceUid(const std::string& uid) { frameOfReference = uid; }

    // The patient position of a point in image coordinates (pixel centres are at half units).
    Vector3 ImageToPatient(const Point& point) const;
    // The image coordinates of a patient position projected onto the plane.
    Point PatientToImage(const Vector3& position) const;
    // The patient position of the middle of the image.
    Vector3 Centre() const;
    // The position of the plane along its own normal: Normal · FirstPixelCentre.
    double PositionAlongNormal() const { return normal.Dot(origin); }
    // Signed distance of a patient position from the plane, along the normal.
    double DistanceTo(const Vector3& position) const { return normal.Dot(position - origin); }
    // Whether the normals are within `toleranceDegrees` of each other (either way round).
    bool IsParallelTo(const CImagePlane& other, double toleranceDegrees = 1.0) const;
    // Where `other`'s plane cuts this image, clipped to the image's bounds (0, 0, Columns, Rows);
    // nothing when either has no geometry, the planes are parallel or the line misses the image.
    std::optional<ImageSegment> IntersectionWith(const CImagePlane& other) const;

private:
    Vector3 origin;
    Vector3 rowDirection{1, 0, 0};
    Vector3 columnDirection{0, 1, 0};
    Vector3 normal{0, 0, 1};
    double rowSpacing = 1;
    double columnSpacing = 1;
    unsigned rows = 0;
    unsigned columns = 0;
    double thickness = 0;
    std::string frameOfReference;
    bool hasGeometry = false;
};
