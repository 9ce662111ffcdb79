/*
 * The constructor works out once whether positions are usable, the shared frame of reference and
 * the median spacing; Tolerance and NearestSlice then rely on those.
 */
#include "geometry/SliceStack.h"

#include <algorithm>
#include <cmath>

CSliceStack::CSliceStack(std::vector<CImagePlane> planes) : planes(std::move(planes)) {
    const std::vector<CImagePlane>& all = this->planes;
    // Each plane must lie within IsParallelTo's default 1° of the first.
    hasPositions = !all.empty() && std::all_of(all.begin(), all.end(), [&](const CImagePlane& plane) {
        return plane.HasGeometry() && plane.IsParallelTo(all.front());
    });
    // Left empty unless every plane has the same UID.
    if (!all.empty() && std::all_of(all.begin(), all.end(), [&](const CImagePlane& plane) {
            return plane.FrameOfReferenceUid() == all.front().FrameOfReferenceUid();
        }))
        frameOfReference = all.front().FrameOfReferenceUid();
    if (!hasPositions)
        return;
    const Vector3 normal = Normal();
    std::vector<double> positions;
    for (const CImagePlane& plane : all)
        positions.push_back(normal.Dot(plane.FirstPixelCentre()));
    std::sort(positions.begin(), positions.end());
    std::vector<double> gaps;
    // Gaps of 1e-3 mm or less are skipped so duplicates do not make the spacing 0; positions 0, 0,
    // 2.5, 5 give gaps 2.5 and 2.5.
    for (size_t i = 1; i < positions.size(); ++i)
        if (positions[i] - positions[i - 1] > 1e-3)
            gaps.push_back(positions[i] - positions[i - 1]);
    if (!gaps.empty()) {
        // For an even count this takes the upper middle, e.g. gaps 2, 3, 4, 10 give 4.
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        spacing = gaps[gaps.size() / 2];
    }
}

Vector3 CSliceStack::Normal() const {
    return planes.empty() ? Vector3{0, 0, 1} : planes.front().Normal();
}

double CSliceStack::Tolerance() const {
    double thickness = 0;
    for (const CImagePlane& plane : planes)
        thickness = std::max(thickness, plane.Thickness());
    return std::max({thickness, spacing, 0.01});
}

std::optional<size_t> CSliceStack::NearestSlice(const Vector3& position) const {
    if (!hasPositions)
        return std::nullopt;
    const Vector3 normal = Normal();
    const double target = normal.Dot(position);
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < planes.size(); ++i) {
        const double distance = std::fabs(normal.Dot(planes[i].FirstPixelCentre()) - target);
        // A tie keeps the lower index.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance > Tolerance() + 1e-6)
        return std::nullopt;
    return best;
}

size_t CSliceStack::SliceByIndex(long index) const {
    // Non-positive indices give 0 and too-large ones the last image; an empty stack also answers
    // 0, which names no image.
    if (planes.empty() || index <= 0)
        return 0;
    return std::min(static_cast<size_t>(index), planes.size() - 1);
}
