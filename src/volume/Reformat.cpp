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

// A row that walks along one axis of the voxels keeps the other two coordinates: the voxels are
// blended across those two once per voxel of the line, and the samples only interpolate along it.
// Contiguous for a row along the volume's rows, and a quarter of the loads of SampleRow anyway.
template <typename T>
void SampleAxisRow(const T* voxels, const int n[3], int axis, const RowWalk& walk, size_t count,
                   float outside, float* out, std::vector<float>& line) {
    const size_t stride[3] = {1, size_t(n[0]), size_t(n[0]) * size_t(n[1])};
    const float start[3] = {walk.x, walk.y, walk.z};
    const float delta = axis == 0 ? walk.dx : axis == 1 ? walk.dy : walk.dz;
    const int b = (axis + 1) % 3, c = (axis + 2) % 3;
    float xb = start[b], xc = start[c];
    if (!(xb >= -0.5f && xb <= float(n[b]) - 0.5f && xc >= -0.5f && xc <= float(n[c]) - 0.5f)) {
        std::fill(out, out + count, outside);
        return;
    }
    xb = std::max(0.0f, std::min(xb, float(n[b] - 1)));
    xc = std::max(0.0f, std::min(xc, float(n[c] - 1)));
    const int ib = std::min(int(xb), n[b] - 2), ic = std::min(int(xc), n[c] - 2);
    const float fb = xb - float(ib), fc = xc - float(ic);
    const T* base = voxels + size_t(ib) * stride[b] + size_t(ic) * stride[c];
    const float maxA = float(n[axis] - 1);
    const float first = start[axis], last = start[axis] + delta * float(count - 1);
    const int lo = std::min(int(std::max(0.0f, std::min(std::min(first, last), maxA))), n[axis] - 2);
    const int hi = std::min(int(std::max(0.0f, std::min(std::max(first, last), maxA))) + 1, n[axis] - 1);
    line.resize(size_t(n[axis]));
    const size_t sa = stride[axis], sb = stride[b], sc = stride[c];
    const float w00 = (1 - fb) * (1 - fc), w10 = fb * (1 - fc), w01 = (1 - fb) * fc, w11 = fb * fc;
    if (sa == 1) {
        for (int t = lo; t <= hi; ++t) {
            const T* p = base + size_t(t);
            line[size_t(t)] =
                w00 * float(p[0]) + w10 * float(p[sb]) + w01 * float(p[sc]) + w11 * float(p[sb + sc]);
        }
    } else {
        // Across the rows or slices every voxel is on a cache line of its own: ask for them well
        // ahead, as the hardware does not follow strides past a page.
        constexpr int kAhead = 8;
        for (int t = lo; t <= hi; ++t) {
            const T* p = base + size_t(t) * sa;
            if (t + kAhead <= hi) {
                __builtin_prefetch(p + kAhead * sa);
                __builtin_prefetch(p + kAhead * sa + sb + sc);
            }
            line[size_t(t)] =
                w00 * float(p[0]) + w10 * float(p[sb]) + w01 * float(p[sc]) + w11 * float(p[sb + sc]);
        }
    }
    const float* l = line.data();
    size_t i = 0;
    if (std::fabs(delta - 1) < 1e-6f && first >= 0) {
        // One voxel per sample (pixels as wide as the voxels): every sample has the same fraction, and
        // the loop reads the line in order.
        const int i0 = int(first);
        const float f = first - float(i0);
        const size_t end = std::min(count, size_t(std::max(0, n[axis] - 1 - i0)));
        for (; i < end; ++i)
            out[i] = l[size_t(i0) + i] + f * (l[size_t(i0) + i + 1] - l[size_t(i0) + i]);
    }
    for (; i < count; ++i) {
        float x = first + float(i) * delta;
        const bool inside = x >= -0.5f && x <= maxA + 0.5f;
        x = std::max(0.0f, std::min(x, maxA));
        const int ia = std::min(int(x), n[axis] - 2);
        const float f = x - float(ia);
        const float v = l[ia] + f * (l[ia + 1] - l[ia]);
        out[i] = inside ? v : outside;
    }
}

// The axis of the voxels a row of `count` samples `step` apart walks along, when it drifts less than a
// ten-thousandth of a voxel along the other two over its length; -1 when it crosses them.
int WalkAxis(const Vector3& step, size_t count) {
    const double drift[3] = {std::fabs(step.x) * count, std::fabs(step.y) * count, std::fabs(step.z) * count};
    for (int axis = 0; axis < 3; ++axis)
        if (drift[(axis + 1) % 3] < 1e-4 && drift[(axis + 2) % 3] < 1e-4)
            return axis;
    return -1;
}

void SampleAxisRowHeld(const CVolume& volume, int axis, const RowWalk& walk, size_t count, float outside,
                       float* out, std::vector<float>& line) {
    const int n[3] = {int(volume.Columns()), int(volume.Rows()), int(volume.Slices())};
    switch (volume.Type()) {
    case VoxelType::Uint8:
        SampleAxisRow(volume.Voxels<uint8_t>(), n, axis, walk, count, outside, out, line);
        return;
    case VoxelType::Int16:
        SampleAxisRow(volume.Voxels<int16_t>(), n, axis, walk, count, outside, out, line);
        return;
    case VoxelType::Uint16:
        SampleAxisRow(volume.Voxels<uint16_t>(), n, axis, walk, count, outside, out, line);
        return;
    case VoxelType::Float32:
        break;
    }
    SampleAxisRow(volume.Voxels<float>(), n, axis, walk, count, outside, out, line);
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
    const int axis = WalkAxis(step, columns);
    ParallelFor(
        rows,
        [&](size_t first, size_t last) {
            std::vector<float> sample(offsets.size() > 1 ? columns : 0);
            std::vector<float> line;
            for (size_t r = first; r < last; ++r) {
                float* out = values + r * columns;
                for (size_t k = 0; k < offsets.size(); ++k) {
                    const Vector3 start = origin + down * double(r) + across * offsets[k];
                    const RowWalk walk{float(start.x), float(start.y), float(start.z),
                                       float(step.x),  float(step.y),  float(step.z)};
                    float* target = k == 0 ? out : sample.data();
                    if (axis >= 0)
                        SampleAxisRowHeld(volume, axis, walk, columns, outside, target, line);
                    else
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
