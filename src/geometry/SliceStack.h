#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "geometry/ImagePlane.h"

// The planes of a series' images in the series' order, and which of them lies nearest to a position:
// what synchronised scrolling asks of each series.
class CSliceStack {
public:
    CSliceStack() = default;
    explicit CSliceStack(std::vector<CImagePlane> planes);

    size_t GetCount() const { return planes.size(); }
    const CImagePlane& GetPlane(size_t index) const { return planes.at(index); }
    // Whether every image has a position and orientation and all are parallel: only then can a
    // position pick an image. Otherwise synchronisation falls back to the image index.
    bool HasPositions() const { return hasPositions; }
    // The frame of reference all its images share; empty when they do not share one.
    const std::string& FrameOfReferenceUid() const { return frameOfReference; }
    // The direction the stack is stacked along: the first image's normal.
    Vector3 Normal() const;
    // The distance between neighbouring slices along the normal (the median, so one gap does
    // not change it); 0 with fewer than two distinct positions.
    double Spacing() const { return spacing; }
    // How far from a slice a position may be and still be shown on it: the slice thickness, or the
    // spacing when that is larger (a gapped series is not blank between its slices); at least a
    // hundredth of a millimetre.
    double Tolerance() const;

    // The image whose plane is nearest to `position` along the stack's normal, when within the
    // tolerance; nothing without positions or when the position is outside the stack.
    std::optional<size_t> NearestSlice(const Vector3& position) const;
    // The image of a series without positions at `index` of another: the same index, clamped.
    size_t SliceByIndex(long index) const;

private:
    std::vector<CImagePlane> planes;
    std::string frameOfReference;
    double spacing = 0;
    bool hasPositions = false;
};
