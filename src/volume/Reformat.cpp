#include "volume/Reformat.h"

#include <algorithm>
#include <cmath>

#include "volume/ParallelFor.h"
#include "volume/Volume.h"

namespace {

// Rows per thread below which a plane is sampled on one thread.
constexpr size_t kRowsPerThread = 8;

// The sampling of one row: the voxel index of its first pixel and the index step per pixel.
struct RowWalk {
    float x, y, z;
    float dx, dy, dz;
};

// Trilinear samples of held values along a row, `outside` where the row leaves the volume. The
// loop has no branches, so the compiler can vectorise all but the voxel loads.
template <typename T>
void SampleRow(const T* voxels, int nx, int ny, int nz, const RowWalk& walk, size_t count, float outside,
               float* out) {
    const float maxX = float(nx - 1), maxY = float(ny - 1), maxZ = float(nz - 1);
    const size_t strideY = size_t(nx), strideZ = size_t(nx) * size_t(ny);
    for (size_t c = 0; c < count; ++c) {
        const float fc = float(c);
        float x = walk.x + fc * walk.dx, y = walk.y + fc * walk.dy, z = walk.z + fc * walk.dz;
        const bool inside = x >= -0.5f && x <= maxX + 0.5f && y >= -0.5f && y <= maxY + 0.5f && z >= -0.5f &&
                            z <= maxZ + 0.5f;
        // Within half a voxel of the outer centres the edge voxel holds.
        x = std::min(std::max(x, 0.0f), maxX);
        y = std::min(std::max(y, 0.0f), maxY);
        z = std::min(std::max(z, 0.0f), maxZ);
        const int ix = std::min(int(x), nx - 2), iy = std::min(int(y), ny - 2), iz = std::min(int(z), nz - 2);
        const float fx = x - float(ix), fy = y - float(iy), fz = z - float(iz);
        const T* p = voxels + size_t(iz) * strideZ + size_t(iy) * strideY + size_t(ix);
        const float v000 = float(p[0]), v100 = float(p[1]);
        const float v010 = float(p[strideY]), v110 = float(p[strideY + 1]);
        const float v001 = float(p[strideZ]), v101 = float(p[strideZ + 1]);
        const float v011 = float(p[strideZ + strideY]), v111 = float(p[strideZ + strideY + 1]);
        const float v00 = v000 + fx * (v100 - v000), v10 = v010 + fx * (v110 - v010);
        const float v01 = v001 + fx * (v101 - v001), v11 = v011 + fx * (v111 - v011);
        const float v0 = v00 + fy * (v10 - v00), v1 = v01 + fy * (v11 - v01);
        const float v = v0 + fz * (v1 - v0);
        out[c] = inside ? v : outside;
    }
}

void SampleRowHeld(const CVolume& volume, const RowWalk& walk, size_t count, float outside, float* out) {
    const int nx = int(volume.Columns()), ny = int(volume.Rows()), nz = int(volume.Slices());
    switch (volume.Type()) {
    case VoxelType::Uint8:
        SampleRow(volume.Voxels<uint8_t>(), nx, ny, nz, walk, count, outside, out);
        return;
    case VoxelType::Int16:
        SampleRow(volume.Voxels<int16_t>(), nx, ny, nz, walk, count, outside, out);
        return;
    case VoxelType::Uint16:
        SampleRow(volume.Voxels<uint16_t>(), nx, ny, nz, walk, count, outside, out);
        return;
    case VoxelType::Float32:
        break;
    }
    SampleRow(volume.Voxels<float>(), nx, ny, nz, walk, count, outside, out);
}

void ToModality(float* values, size_t count, float slope, float intercept) {
    for (size_t i = 0; i < count; ++i)
        values[i] = values[i] * slope + intercept;
}

} // namespace

std::wstring SlabModeName(SlabMode mode) {
    switch (mode) {
    case SlabMode::Maximum:
        return L"MIP";
    case SlabMode::Minimum:
        return L"MinIP";
    case SlabMode::Mean:
        return L"Mean";
    case SlabMode::None:
        break;
    }
    return L"None";
}

std::vector<double> SlabOffsets(const CVolume& volume, const CSlab& slab) {
    if (!slab.IsThick())
        return {0.0};
    const double half = slab.thickness / 2;
    const double steps = std::max(1.0, std::ceil(half / volume.SmallestSpacing() - 1e-6));
    std::vector<double> offsets;
    for (double k = -steps; k <= steps; ++k)
        offsets.push_back(k * half / steps);
    return offsets;
}

void Reformat(const CVolume& volume, const CImagePlane& plane, const CSlab& slab, float* values) {
    const size_t rows = plane.Rows(), columns = plane.Columns();
    const CVoxelRescale& rescale = volume.Rescale();
    const float slope = float(rescale.slope), intercept = float(rescale.intercept);
    // Outside the volume the minimum, in held values.
    const float outside = float((volume.MinimumValue() - rescale.intercept) / rescale.slope);
    const Vector3 origin = volume.PatientToIndex(plane.FirstPixelCentre());
    const Vector3 step = volume.DirectionToIndex(plane.RowDirection() * plane.ColumnSpacing());
    const Vector3 down = volume.DirectionToIndex(plane.ColumnDirection() * plane.RowSpacing());
    const Vector3 across = volume.DirectionToIndex(plane.Normal());
    const std::vector<double> offsets = SlabOffsets(volume, slab);
    ParallelFor(
        rows,
        [&](size_t first, size_t last) {
            std::vector<float> sample(offsets.size() > 1 ? columns : 0);
            for (size_t r = first; r < last; ++r) {
                float* out = values + r * columns;
                for (size_t k = 0; k < offsets.size(); ++k) {
                    const Vector3 start = origin + down * double(r) + across * offsets[k];
                    const RowWalk walk{float(start.x), float(start.y), float(start.z),
                                       float(step.x),  float(step.y),  float(step.z)};
                    float* target = k == 0 ? out : sample.data();
                    SampleRowHeld(volume, walk, columns, outside, target);
                    ToModality(target, columns, slope, intercept);
                    if (k == 0)
                        continue;
                    switch (slab.mode) {
                    case SlabMode::Maximum:
                        for (size_t c = 0; c < columns; ++c)
                            out[c] = std::max(out[c], target[c]);
                        break;
                    case SlabMode::Minimum:
                        for (size_t c = 0; c < columns; ++c)
                            out[c] = std::min(out[c], target[c]);
                        break;
                    case SlabMode::Mean:
                    case SlabMode::None:
                        for (size_t c = 0; c < columns; ++c)
                            out[c] += target[c];
                        break;
                    }
                }
                if (slab.mode == SlabMode::Mean && offsets.size() > 1) {
                    const float scale = 1.0f / float(offsets.size());
                    for (size_t c = 0; c < columns; ++c)
                        out[c] *= scale;
                }
            }
        },
        kRowsPerThread);
}

CReformattedImage Reformat(const CVolume& volume, const CImagePlane& plane, const CSlab& slab) {
    CReformattedImage image;
    image.plane = plane;
    image.slab = slab;
    image.values.resize(size_t(plane.Rows()) * plane.Columns());
    Reformat(volume, plane, slab, image.values.data());
    return image;
}

double SampleVolume(const CVolume& volume, const Vector3& position) {
    const Vector3 index = volume.PatientToIndex(position);
    const RowWalk walk{float(index.x), float(index.y), float(index.z), 0, 0, 0};
    float value = 0;
    const CVoxelRescale& rescale = volume.Rescale();
    SampleRowHeld(volume, walk, 1, float((volume.MinimumValue() - rescale.intercept) / rescale.slope),
                  &value);
    return rescale(value);
}
