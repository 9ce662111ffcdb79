/*
 * Lays out image planes that cover a volume: the standard row and column directions and names of
 * the three patient orientations, orthonormal directions made from any two, one covering plane
 * through a point, and a stack of parallel planes. Cover projects the volume's eight corners onto
 * a direction and places samples on a grid anchored at the first voxel centre's projection.
 * PlaneThrough uses it along the row and column, and PlaneStack and PlaneStackCount use it along
 * the normal, so planes and pixels line up with voxel centres when the spacings agree.
 */
#include "volume/ReformatPlanes.h"

#include <algorithm>
#include <cmath>

#include "volume/Volume.h"

namespace {

// Where a row of samples along `direction` starts and how many it takes to cover the volume from
// edge to edge, `spacing` apart. The samples fall on the projections of the voxel centres (when the
// spacings allow): the first voxel centre's projection is one of them.
void Cover(const CVolume& volume, const Vector3& direction, double spacing, double& start, double& count) {
    Vector3 corners[8];
    volume.Corners(corners);
    double low = direction.Dot(corners[0]), high = low;
    for (const Vector3& corner : corners) {
        low = std::min(low, direction.Dot(corner));
        high = std::max(high, direction.Dot(corner));
    }
    const double anchor = direction.Dot(volume.IndexToPatient({0, 0, 0}));
    // Steps back from the anchor by whole spacings to the first grid point at or above low, and
    // counts grid points up to high inclusive: anchor 10, low 3.5, high 20 and spacing 2 give
    // floor(3.25) = 3, start 4 and count 9. The 1e-6 keeps an exact fit from losing a step to
    // rounding.
    start = anchor - std::floor((anchor - low) / spacing + 1e-6) * spacing;
    count = std::floor((high - start) / spacing + 1e-6) + 1;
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
    // Removes the column's part along the row before normalising, so the row keeps its direction.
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
    double rowStart, columns, columnStart, rows;
    Cover(volume, row, spacing, rowStart, columns);
    Cover(volume, column, spacing, columnStart, rows);
    // Keeps only the point's component along the normal and takes the in-plane position from the
    // two Cover starts, so the plane passes through the point for orthonormal directions.
    const Vector3 first = normal * normal.Dot(point) + row * rowStart + column * columnStart;
    // Counts are clamped below 4e9 before the cast, so they fit in unsigned.
    CImagePlane plane(first, row, column, spacing, spacing, static_cast<unsigned>(std::min(rows, 4e9)),
                      static_cast<unsigned>(std::min(columns, 4e9)));
    plane.SetFrameOfReferenceUid(volume.FrameOfReferenceUid());
    return plane;
}

double PlaneStackCount(const CVolume& volume, const Vector3& row, const Vector3& column, double spacing) {
    double start, count;
    // Uses the same default spacing as PlaneStack, so the count matches the number of planes it
    // makes.
    Cover(volume, row.Cross(column), spacing > 0 ? spacing : volume.SmallestSpacing(), start, count);
    return count;
}

std::vector<CImagePlane> PlaneStack(const CVolume& volume, const Vector3& row, const Vector3& column,
                                    double pixelSpacing, double spacing) {
    const double step = spacing > 0 ? spacing : volume.SmallestSpacing();
    const Vector3 normal = row.Cross(column);
    double start, count;
    Cover(volume, normal, step, start, count);
    std::vector<CImagePlane> planes;
    for (double i = 0; i < count; ++i) {
        // Each plane passes through the point at this distance along the normal, and PlaneThrough
        // keeps only that component. The thickness set next is what the series writer reports as
        // the spacing between slices.
        CImagePlane plane = PlaneThrough(volume, normal * (start + i * step), row, column, pixelSpacing);
        plane.SetThickness(step);
        planes.push_back(plane);
    }
    return planes;
}
