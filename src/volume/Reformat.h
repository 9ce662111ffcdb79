#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geometry/ImagePlane.h"

class CVolume;

// How a slab's samples along the plane's normal become one value.
enum class SlabMode { None, Maximum, Minimum, Mean };

// A slab about a plane: `thickness` mm along its normal, centred on it. Mode None (or no thickness)
// samples the plane alone.
struct CSlab {
    double thickness = 0;
    SlabMode mode = SlabMode::None;
    bool IsThick() const { return mode != SlabMode::None && thickness > 0; }
};

// "MIP", "MinIP", "Mean" or "None".
std::wstring SlabModeName(SlabMode mode);

// The offsets along the normal (mm from the plane) at which a slab is sampled: evenly from one face
// of the slab to the other, the plane itself among them, at most the volume's smallest spacing apart.
// One offset, 0, for no slab.
std::vector<double> SlabOffsets(const CVolume& volume, const CSlab& slab);

// A plane sampled from a volume: where its pixels lie and their modality values, row by row.
struct CReformattedImage {
    CImagePlane plane;
    CSlab slab;
    std::vector<float> values; // plane.Rows() × plane.Columns()

    float At(unsigned column, unsigned row) const { return values[size_t(row) * plane.Columns() + column]; }
};

// Samples the volume at the centre of each pixel of `plane` by trilinear interpolation between the
// eight nearest voxels; points outside the volume (beyond half a voxel past the outer centres) have
// the volume's minimum. A thick slab combines the samples at SlabOffsets by maximum, minimum or mean.
// Runs on every core; `values` must hold Rows × Columns floats.
void Reformat(const CVolume& volume, const CImagePlane& plane, const CSlab& slab, float* values);
CReformattedImage Reformat(const CVolume& volume, const CImagePlane& plane, const CSlab& slab = {});

// The trilinear sample at a patient position (the volume's minimum outside), one point at a time.
double SampleVolume(const CVolume& volume, const Vector3& position);
