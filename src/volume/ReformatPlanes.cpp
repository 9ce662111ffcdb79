#include "volume/ReformatPlanes.h"

#include <algorithm>
#include <cmath>

#include "volume/Volume.h"

namespace {

// Extent of the volume's corners along `direction`.
void Extent(const CVolume& volume, const Vector3& direction, double& low, double& high) {
    Vector3 corners[8];
    volume.Corners(corners);
    low = high = direction.Dot(corners[0]);
    for (const Vector3& corner : corners) {
        low = std::min(low, direction.Dot(corner));
        high = std::max(high, direction.Dot(corner));
    }
}

// How many steps of `spacing` cover `length`, allowing for rounding of a length that is a multiple.
double Steps(double length, double spacing) {
    return std::max(1.0, std::ceil(length / spacing - 1e-6));
}

} // namespace

void StandardDirections(PlaneOrientation orientation, Vector3& row, Vector3& column) {
    switch (orientation) {
    case PlaneOrientation::Axial:
        row = {1, 0, 0};
        column = {0, 1, 0};
        return;
    case PlaneOrientation::Coronal:
        row = {1, 0, 0};
        column = {0, 0, -1};
        return;
    case PlaneOrientation::Sagittal:
        break;
    }
    row = {0, 1, 0};
    column = {0, 0, -1};
}

std::wstring PlaneOrientationName(PlaneOrientation orientation) {
    switch (orientation) {
    case PlaneOrientation::Axial:
        return L"Axial";
    case PlaneOrientation::Coronal:
        return L"Coronal";
    case PlaneOrientation::Sagittal:
        break;
    }
    return L"Sagittal";
}

std::optional<std::pair<Vector3, Vector3>> OrthonormalDirections(const Vector3& row, const Vector3& column) {
    const Vector3 r = row.Normalized();
    const Vector3 c = (column - r * r.Dot(column)).Normalized();
    // Directions within about a degree of each other give no plane worth the name.
    if (r.Length() < 0.5 || c.Length() < 0.5 ||
        (column.Length() > 0 && std::fabs(r.Dot(column.Normalized())) > 0.9998))
        return std::nullopt;
    return std::make_pair(r, c);
}

CImagePlane PlaneThrough(const CVolume& volume, const Vector3& point, const Vector3& row,
                         const Vector3& column, double pixelSpacing) {
    const double spacing = pixelSpacing > 0 ? pixelSpacing : volume.SmallestSpacing();
    const Vector3 normal = row.Cross(column);
    double rowLow, rowHigh, columnLow, columnHigh;
    Extent(volume, row, rowLow, rowHigh);
    Extent(volume, column, columnLow, columnHigh);
    const double columns = Steps(rowHigh - rowLow, spacing), rows = Steps(columnHigh - columnLow, spacing);
    // Pixels centred on the extent, so that an axis-aligned plane's pixels fall on the voxels.
    const double rowStart = (rowLow + rowHigh) / 2 - (columns - 1) / 2 * spacing;
    const double columnStart = (columnLow + columnHigh) / 2 - (rows - 1) / 2 * spacing;
    const Vector3 first = normal * normal.Dot(point) + row * rowStart + column * columnStart;
    CImagePlane plane(first, row, column, spacing, spacing, static_cast<unsigned>(std::min(rows, 4e9)),
                      static_cast<unsigned>(std::min(columns, 4e9)));
    plane.SetFrameOfReferenceUid(volume.FrameOfReferenceUid());
    return plane;
}

double PlaneStackCount(const CVolume& volume, const Vector3& row, const Vector3& column, double spacing) {
    const double step = spacing > 0 ? spacing : volume.SmallestSpacing();
    double low, high;
    Extent(volume, row.Cross(column), low, high);
    return Steps(high - low, step);
}

std::vector<CImagePlane> PlaneStack(const CVolume& volume, const Vector3& row, const Vector3& column,
                                    double pixelSpacing, double spacing) {
    const double step = spacing > 0 ? spacing : volume.SmallestSpacing();
    const Vector3 normal = row.Cross(column);
    double low, high;
    Extent(volume, normal, low, high);
    const double count = Steps(high - low, step);
    const double start = (low + high) / 2 - (count - 1) / 2 * step;
    std::vector<CImagePlane> planes;
    for (double i = 0; i < count; ++i) {
        CImagePlane plane = PlaneThrough(volume, normal * (start + i * step), row, column, pixelSpacing);
        plane.SetThickness(step);
        planes.push_back(plane);
    }
    return planes;
}
