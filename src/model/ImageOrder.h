#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Vector3.h"

class DcmItem;

// What places an image within its series: its Instance Number, and for an image of one frame with
// a position and orientation, where its plane lies. Images without either go by their paths.
struct CImageOrderKey {
    std::optional<int32_t> instanceNumber;
    // The first pixel's centre and the unit normal (row × column) of the plane.
    std::optional<Vector3> position;
    Vector3 normal{0, 0, 1};
};

// The key of an image from its data set or its directory record. A multi-frame image gets no
// position: its frames lie in planes of their own, and they keep their order.
CImageOrderKey ReadImageOrderKey(DcmItem& dataset);

// The order within one series: Instance Number, then the position along `stackNormal` (the normal
// of the series' first image with a position); images lacking a value come after those that have
// it; the series orders images equal in both by their paths. Planes more than a degree off
// `stackNormal` have no position here: positions along different directions do not compare.
class CImageOrder {
public:
    explicit CImageOrder(const std::optional<Vector3>& stackNormal) : stackNormal(stackNormal) {}
    bool Before(const CImageOrderKey& a, const CImageOrderKey& b) const;

private:
    // The position along the stack in thousandths of a millimetre, so that slices a rounding
    // apart count as one place.
    std::optional<long long> Place(const CImageOrderKey& key) const;

    std::optional<Vector3> stackNormal;
};
