/*
 * Implements CVolume. The constructor checks the grid, works out the slice normal and the
 * patient-to-index inverse, and allocates the voxel block without setting it. The index and
 * patient conversions use the grid and that inverse. ValueAt and FindRange choose the element type
 * from Type() and apply the rescale. FindRange must run only after every voxel has been written,
 * because the constructor leaves the voxels uninitialised.
 */
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

#include "volume/ParallelFor.h"

namespace {

// Each part finds its minimum and maximum in T without locking, then merges them into the shared
// doubles. The last argument, 1 << 20, is passed to ParallelFor.
template <typename T> void FindHeldRange(const T* voxels, size_t count, double& low, double& high) {
    std::mutex mutex;
    low = std::numeric_limits<double>::infinity();
    high = -low;
    ParallelFor(
        count,
        [&](size_t first, size_t last) {
            // Starting from the part's own first voxel, rather than from infinity, keeps the
            // comparisons in T.
            T partLow = voxels[first], partHigh = voxels[first];
            for (size_t i = first; i < last; ++i) {
                partLow = std::min(partLow, voxels[i]);
                partHigh = std::max(partHigh, voxels[i]);
            }
            // The lock is taken once per part, only to merge that part's two results.
            std::lock_guard<std::mutex> lock(mutex);
            low = std::min(low, double(partLow));
            high = std::max(high, double(partHigh));
        },
        size_t(1) << 20);
}

// Room for the voxels, on huge pages where the system gives them: a plane across the slices touches
// every page of the volume, and with 4 KB pages the address translations cost more than the reads.
unsigned char* Allocate(size_t bytes) {
    // Blocks of at least two huge pages (4 MiB) are aligned to 2 MiB, smaller ones to 64 bytes. A
    // 512×512×300 Int16 volume (157,286,400 bytes) gets the 2 MiB alignment.
    constexpr size_t kHugePage = size_t(2) << 20;
    void* block = nullptr;
    // The size is raised to at least 1 byte, so a zero-byte request still returns a real block to
    // free.
    if (posix_memalign(&block, bytes >= 2 * kHugePage ? kHugePage : 64, std::max<size_t>(bytes, 1)) != 0 ||
        !block)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only whole huge pages are advised: 5 MiB rounds down to 4 MiB. The madvise result is
    // ignored, because the advice is only a hint.
    if (bytes >= 2 * kHugePage)
        madvise(block, bytes - bytes % kHugePage, MADV_HUGEPAGE);
#endif
    return static_cast<unsigned char*>(block);
}

} // namespace

CVolume::CVolume(const CVolumeGrid& grid, VoxelType type, const CVoxelRescale& rescale)
    : grid(grid), type(type), rescale(rescale) {
    if (grid.columns < 2 || grid.rows < 2 || grid.slices < 2)
        throw std::invalid_argument("a volume needs at least 2 voxels along each axis");
    // The normal is row direction × column direction, so it follows the handedness of the image
    // axes, not the direction of sliceStep.
    normal = grid.rowDirection.Cross(grid.columnDirection).Normalized();
    // The index-to-patient matrix has the three axes as columns; its inverse by cofactors.
    const Vector3 a = grid.rowDirection * grid.columnSpacing, b = grid.columnDirection * grid.rowSpacing,
                  c = grid.sliceStep;
    // This is the triple product of the three index axes. Its sign depends on which side of the
    // slices the step lies, so only its size is tested.
    const double determinant = a.Dot(b.Cross(c));
    // Written as !(x > limit) so that a NaN determinant is refused as well.
    if (!(std::fabs(determinant) > 1e-12))
        throw std::invalid_argument("the volume's axes span no space");
    // The rows of the inverse are the cofactor cross products divided by the determinant. With
    // axes 0.5, 0.5 and 2 mm along x, y and z, the determinant is 0.5 and inverse[0] becomes (2,
    // 0, 0), so 1 mm along x is 2 columns.
    inverse[0] = b.Cross(c) * (1 / determinant);
    inverse[1] = c.Cross(a) * (1 / determinant);
    inverse[2] = a.Cross(b) * (1 / determinant);
    // The memory is allocated only after the checks pass. A failed allocation throws
    // std::bad_alloc out of the constructor.
    data.reset(Allocate(VoxelCount() * VoxelBytes()));
}

void CVolume::Release::operator()(unsigned char* block) const {
    // free matches the posix_memalign call in Allocate.
    std::free(block);
}

size_t CVolume::VoxelBytes() const {
    return VoxelTypeBytes(type);
}

size_t VoxelTypeBytes(VoxelType type) {
    switch (type) {
    case VoxelType::Uint8:
        return 1;
    case VoxelType::Int16:
    case VoxelType::Uint16:
        return 2;
    case VoxelType::Float32:
        break;
    }
    // Float32 leaves the switch and gets 4 bytes, as does any other value.
    return 4;
}

double CVolume::SmallestSpacing() const {
    // SliceSpacing is measured along the normal, so a tilted step contributes only its
    // perpendicular part.
    return std::min({grid.columnSpacing, grid.rowSpacing, SliceSpacing()});
}

Vector3 CVolume::IndexToPatient(const Vector3& index) const {
    return grid.origin + grid.rowDirection * (index.x * grid.columnSpacing) +
           grid.columnDirection * (index.y * grid.rowSpacing) + grid.sliceStep * index.z;
}

Vector3 CVolume::PatientToIndex(const Vector3& position) const {
    return DirectionToIndex(position - grid.origin);
}

Vector3 CVolume::DirectionToIndex(const Vector3& direction) const {
    return {inverse[0].Dot(direction), inverse[1].Dot(direction), inverse[2].Dot(direction)};
}

// Bit 0 picks the column end, bit 1 the row end and bit 2 the slice end. The values -0.5 and n −
// 0.5 are the outer faces of the edge voxels.
void CVolume::Corners(Vector3 corners[8]) const {
    for (int corner = 0; corner < 8; ++corner)
        corners[corner] =
            IndexToPatient({corner & 1 ? grid.columns - 0.5 : -0.5, corner & 2 ? grid.rows - 0.5 : -0.5,
                            corner & 4 ? grid.slices - 0.5 : -0.5});
}

double CVolume::ValueAt(unsigned column, unsigned row, unsigned slice) const {
    // The layout is row-major within a slice, with slices outermost, the same as StoreSlice in the
    // builder.
    const size_t index = (size_t(slice) * grid.rows + row) * grid.columns + column;
    switch (type) {
    case VoxelType::Uint8:
        return rescale(Voxels<uint8_t>()[index]);
    case VoxelType::Int16:
        return rescale(Voxels<int16_t>()[index]);
    case VoxelType::Uint16:
        return rescale(Voxels<uint16_t>()[index]);
    case VoxelType::Float32:
        break;
    }
    return rescale(Voxels<float>()[index]);
}

// The range is found on the held values and then rescaled. Both ends are rescaled and re-ordered
// because a negative slope swaps them: with slope −1, held values 0..100 give −100..0.
void CVolume::FindRange() {
    double low = 0, high = 0;
    switch (type) {
    case VoxelType::Uint8:
        FindHeldRange(Voxels<uint8_t>(), VoxelCount(), low, high);
        break;
    case VoxelType::Int16:
        FindHeldRange(Voxels<int16_t>(), VoxelCount(), low, high);
        break;
    case VoxelType::Uint16:
        FindHeldRange(Voxels<uint16_t>(), VoxelCount(), low, high);
        break;
    case VoxelType::Float32:
        FindHeldRange(Voxels<float>(), VoxelCount(), low, high);
        break;
    }
    minimum = std::min(rescale(low), rescale(high));
    maximum = std::max(rescale(low), rescale(high));
}
