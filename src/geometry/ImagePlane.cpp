/*
 * Builds image planes from DICOM attributes and maps between pixel coordinates and patient
 * positions. FromDataset reads each attribute through ReadFrameValues, which tries the frame's
 * functional-group macro before the top-level data set. It then hands position, orientation and
 * spacing to the constructor, which normalises the directions and decides whether there is
 * geometry. IntersectionWith solves the other plane's equation in this image's coordinates.
 */
#include "geometry/ImagePlane.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// `count` finite decimal values of `tag` in `item`; false when any is missing or not finite.
bool ReadValues(DcmItem& item, const DcmTagKey& tag, unsigned count, double* values) {
    // A failure can leave the first few values written; each caller then either rereads them all
    // or discards them.
    for (unsigned i = 0; i < count; ++i) {
        Float64 value = 0;
        if (item.findAndGetFloat64(tag, value, i).bad() || !std::isfinite(value))
            return false;
        values[i] = value;
    }
    return true;
}

// Reads `tag` from the frame's functional-group macro when there is one, else from the data set.
bool ReadFrameValues(DcmItem& dataset, unsigned frame, const DcmTagKey& macro, const DcmTagKey& tag,
                     unsigned count, double* values) {
    // When the frame has the macro item but the tag fails there, the fallback is the top-level
    // data set, not the shared group.
    if (DcmItem* item = FindFrameFunctionalGroup(dataset, frame, macro);
        item && ReadValues(*item, tag, count, values))
        return true;
    return ReadValues(dataset, tag, count, values);
}

} // namespace

DcmItem* FindFrameFunctionalGroup(DcmItem& dataset, unsigned frame, const DcmTagKey& macro) {
    // The per-frame item at `frame` is tried before the shared group's item 0, so per-frame values
    // override shared ones.
    for (const auto& [groups, index] : {std::pair{DCM_PerFrameFunctionalGroupsSequence, frame},
                                        std::pair{DCM_SharedFunctionalGroupsSequence, 0u}}) {
        DcmItem* group = nullptr;
        DcmItem* item = nullptr;
        if (dataset.findAndGetSequenceItem(groups, group, static_cast<int>(index)).good() && group &&
            group->findAndGetSequenceItem(macro, item, 0).good() && item)
            return item;
    }
    return nullptr;
}

CImagePlane::CImagePlane(const Vector3& firstPixelCentre, const Vector3& rowDirection,
                         const Vector3& columnDirection, double rowSpacing, double columnSpacing,
                         unsigned rows, unsigned columns)
    : origin(firstPixelCentre), rowDirection(rowDirection.Normalized()),
      columnDirection(columnDirection.Normalized()), rowSpacing(rowSpacing), columnSpacing(columnSpacing),
      rows(rows), columns(columns) {
    // With unit directions the cross product's length is the sine of their angle, so the test
    // needs them 30° to 150° apart; perpendicular directions give 1.
    const Vector3 cross = this->rowDirection.Cross(this->columnDirection);
    // Directions that are (nearly) parallel or zero give no plane.
    hasGeometry = cross.Length() > 0.5 && rowSpacing > 0 && columnSpacing > 0 && std::isfinite(rowSpacing) &&
                  std::isfinite(columnSpacing);
    normal = hasGeometry ? cross.Normalized() : Vector3{0, 0, 1};
}

CImagePlane CImagePlane::FromDataset(DcmItem& dataset, unsigned frame) {
    Uint16 rowCount = 0, columnCount = 0;
    dataset.findAndGetUint16(DCM_Rows, rowCount);
    dataset.findAndGetUint16(DCM_Columns, columnCount);

    // The first value is the distance between rows, the second between columns; both become 1 mm
    // if either is missing or not positive.
    double spacing[2] = {1, 1};
    if (!ReadFrameValues(dataset, frame, DCM_PixelMeasuresSequence, DCM_PixelSpacing, 2, spacing) ||
        !(spacing[0] > 0) || !(spacing[1] > 0))
        spacing[0] = spacing[1] = 1;
    double thickness = 0;
    if (!ReadFrameValues(dataset, frame, DCM_PixelMeasuresSequence, DCM_SliceThickness, 1, &thickness) ||
        !(thickness > 0))
        thickness = 0;

    double position[3] = {0, 0, 0};
    double orientation[6] = {0, 0, 0, 0, 0, 0};
    // Orientation holds the row direction, then the column direction; both attributes must read in
    // full or the plane keeps no geometry.
    const bool known =
        ReadFrameValues(dataset, frame, DCM_PlanePositionSequence, DCM_ImagePositionPatient, 3, position) &&
        ReadFrameValues(dataset, frame, DCM_PlaneOrientationSequence, DCM_ImageOrientationPatient, 6,
                        orientation);

    CImagePlane plane;
    if (known)
        plane = CImagePlane(
            {position[0], position[1], position[2]}, {orientation[0], orientation[1], orientation[2]},
            {orientation[3], orientation[4], orientation[5]}, spacing[0], spacing[1], rowCount, columnCount);
    // Set after construction so a plane without geometry still carries its size and spacing.
    plane.rowSpacing = spacing[0];
    plane.columnSpacing = spacing[1];
    plane.rows = rowCount;
    plane.columns = columnCount;
    plane.thickness = thickness;
    OFString uid;
    if (dataset.findAndGetOFString(DCM_FrameOfReferenceUID, uid).good())
        plane.frameOfReference = uid.c_str();
    return plane;
}

Vector3 CImagePlane::ImageToPatient(const Point& point) const {
    // The first pixel's centre is at (0.5, 0.5); e.g. (10.5, 0.5) with 0.8 mm column spacing lies
    // 8 mm along the row direction from it.
    return origin + rowDirection * ((point.x - 0.5) * columnSpacing) +
           columnDirection * ((point.y - 0.5) * rowSpacing);
}

Point CImagePlane::PatientToImage(const Vector3& position) const {
    const Vector3 offset = position - origin;
    // Inverts ImageToPatient exactly only when the two directions are perpendicular; the distance
    // along the normal is dropped.
    return {static_cast<float>(offset.Dot(rowDirection) / columnSpacing + 0.5),
            static_cast<float>(offset.Dot(columnDirection) / rowSpacing + 0.5)};
}

Vector3 CImagePlane::Centre() const {
    return ImageToPatient({static_cast<float>(columns) / 2, static_cast<float>(rows) / 2});
}

bool CImagePlane::IsParallelTo(const CImagePlane& other, double toleranceDegrees) const {
    // Opposite normals count as parallel; at 1° the absolute dot product must reach about 0.99985.
    return std::fabs(normal.Dot(other.normal)) >= std::cos(toleranceDegrees * kPi / 180);
}

std::optional<ImageSegment> CImagePlane::IntersectionWith(const CImagePlane& other) const {
    if (!hasGeometry || !other.hasGeometry || IsParallelTo(other, 0.01) || columns == 0 || rows == 0)
        return std::nullopt;
    // Points (x, y) of this image on the other plane satisfy a x + b y + c = 0.
    const double a = rowDirection.Dot(other.normal) * columnSpacing;
    const double b = columnDirection.Dot(other.normal) * rowSpacing;
    const double c = other.DistanceTo(ImageToPatient({0, 0}));
    const double width = columns, height = rows;
    std::vector<Point> hits;
    // Accepts crossings within 1e-6 of the bounds, clamps them and skips one within 1e-4 of a kept
    // point, so a corner hit by two edge tests counts once.
    auto add = [&](double x, double y) {
        constexpr double slack = 1e-6;
        if (x < -slack || x > width + slack || y < -slack || y > height + slack)
            return;
        const Point p{static_cast<float>(std::clamp(x, 0.0, width)),
                      static_cast<float>(std::clamp(y, 0.0, height))};
        for (const Point& h : hits)
            if (std::fabs(h.x - p.x) < 1e-4 && std::fabs(h.y - p.y) < 1e-4)
                return;
        hits.push_back(p);
    };
    // Left and right edges solved for y; when b is about 0 the line runs vertically and only the
    // top and bottom edges find it.
    if (std::fabs(b) > 1e-12) {
        add(0, -c / b);
        add(width, -(c + a * width) / b);
    }
    if (std::fabs(a) > 1e-12) {
        add(-c / a, 0);
        add(-(c + b * height) / a, height);
    }
    // The line misses the image or touches it at a single point.
    if (hits.size() < 2)
        return std::nullopt;
    // A line through a corner can meet the bounds more than twice: keep the two farthest apart.
    ImageSegment best{hits[0], hits[1]};
    double bestLength = -1;
    for (size_t i = 0; i < hits.size(); ++i)
        for (size_t j = i + 1; j < hits.size(); ++j) {
            const double dx = hits[i].x - hits[j].x, dy = hits[i].y - hits[j].y;
            if (dx * dx + dy * dy > bestLength) {
                bestLength = dx * dx + dy * dy;
                best = {hits[i], hits[j]};
            }
        }
    return best;
}
