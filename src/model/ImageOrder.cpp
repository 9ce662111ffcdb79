/*
 * Builds an image's order key from its DICOM data set and compares two keys within a series.
 * ReadImageOrderKey records the Instance Number and, for a single-frame image with finite
 * geometry, the plane's first-pixel position and normal. CImageOrder::Before compares Instance
 * Numbers first, then positions that Place projects onto the stack normal and rounds.
 */
#include "model/ImageOrder.h"

#include <cmath>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "geometry/ImagePlane.h"

namespace {

// Cosine of the largest angle at which two planes still count as parallel.
const double kParallelCosine = std::cos(3.14159265358979323846 / 180);

} // namespace

CImageOrderKey ReadImageOrderKey(DcmItem& dataset) {
    CImageOrderKey key;
    Sint32 number = 0;
    if (dataset.findAndGetSint32(DCM_InstanceNumber, number).good())
        key.instanceNumber = number;
    Sint32 frames = 1;
    // A missing or unreadable frame count is taken as one frame, so such an image still gets a
    // position.
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad())
        frames = 1;
    if (frames > 1)
        return key;
    const CImagePlane plane = CImagePlane::FromDataset(dataset);
    const Vector3& origin = plane.FirstPixelCentre();
    if (plane.HasGeometry() && std::isfinite(origin.x) && std::isfinite(origin.y) &&
        std::isfinite(origin.z)) {
        key.position = origin;
        key.normal = plane.Normal();
    }
    return key;
}

std::optional<long long> CImageOrder::Place(const CImageOrderKey& key) const {
    // The absolute dot product accepts a normal pointing either way along the stack; any value
    // below the cosine of one degree leaves the image unplaced.
    if (!key.position || !stackNormal || std::fabs(key.normal.Dot(*stackNormal)) < kParallelCosine)
        return std::nullopt;
    // A projection of 12.3456 becomes 12345.6 thousandths, which rounds to 12346.
    const double along = key.position->Dot(*stackNormal) * 1000;
    // Beyond this no patient lies; such a value is noise and must not overflow.
    if (!(std::fabs(along) < 1e15))
        return std::nullopt;
    return std::llround(along);
}

bool CImageOrder::Before(const CImageOrderKey& a, const CImageOrderKey& b) const {
    if (a.instanceNumber != b.instanceNumber) {
        // Exactly one of the two has a number here, and that one goes first.
        if (!a.instanceNumber || !b.instanceNumber)
            return a.instanceNumber.has_value();
        return *a.instanceNumber < *b.instanceNumber;
    }
    const std::optional<long long> placeA = Place(a);
    const std::optional<long long> placeB = Place(b);
    if (placeA != placeB) {
        if (!placeA || !placeB)
            return placeA.has_value();
        return *placeA < *placeB;
    }
    return false;
}
