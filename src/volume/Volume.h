#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "geometry/Vector3.h"

// How a volume holds its voxels: the stored values of its images when they share one rescale and fit
// in 8 or 16 bits, else modality values (whole numbers in 16 bits when they fit, floats otherwise).
enum class VoxelType { Uint8, Int16, Uint16, Float32 };
size_t VoxelTypeBytes(VoxelType type);

// The linear map from the values a volume holds to modality values.
struct CVoxelRescale {
    double slope = 1;
    double intercept = 0;
    double operator()(double held) const { return held * slope + intercept; }
};

// Where a volume's voxels lie in the patient: a regular grid of `columns` × `rows` × `slices` voxels.
// Voxel (i, j, k) has its centre at origin + rowDirection·i·columnSpacing + columnDirection·j·rowSpacing
// + sliceStep·k. The slice step need not be perpendicular to the slices: a gantry-tilted stack keeps
// its shear.
struct CVolumeGrid {
    unsigned columns = 0;
    unsigned rows = 0;
    unsigned slices = 0;
    Vector3 origin;
    Vector3 rowDirection{1, 0, 0};    // unit, along a row (growing column index)
    Vector3 columnDirection{0, 1, 0}; // unit, down a column (growing row index)
    Vector3 sliceStep{0, 0, 1};       // from one slice's first voxel to the next one's
    double columnSpacing = 1;         // millimetres between neighbouring columns
    double rowSpacing = 1;            // millimetres between neighbouring rows
};

// A volume of modality values built from a stack of images (volume/VolumeBuilder.h): the voxels as
// held, their rescale, and the grid that places them in the patient. Immutable once built, so any
// number of threads may read it.
class CVolume {
public:
    // Allocates the voxels, uninitialised; throws std::bad_alloc when there is no room. The grid must
    // have at least 2 voxels along each axis and a slice step out of the slices' plane.
    CVolume(const CVolumeGrid& grid, VoxelType type, const CVoxelRescale& rescale);

    const CVolumeGrid& Grid() const { return grid; }
    unsigned Columns() const { return grid.columns; }
    unsigned Rows() const { return grid.rows; }
    unsigned Slices() const { return grid.slices; }
    size_t VoxelCount() const { return size_t(grid.columns) * grid.rows * grid.slices; }
    VoxelType Type() const { return type; }
    size_t VoxelBytes() const;
    size_t ByteCount() const { return VoxelCount() * VoxelBytes(); }
    const CVoxelRescale& Rescale() const { return rescale; }

    // The slices' unit normal, row direction × column direction.
    Vector3 Normal() const { return normal; }
    // The distance between neighbouring slices along the normal.
    double SliceSpacing() const { return normal.Dot(grid.sliceStep); }
    // The smallest of the three spacings: the default pixel size of a plane.
    double SmallestSpacing() const;

    // The patient position of a (continuous) voxel index (i column, j row, k slice).
    Vector3 IndexToPatient(const Vector3& index) const;
    // The continuous voxel index of a patient position.
    Vector3 PatientToIndex(const Vector3& position) const;
    // The voxel-index offset of a patient-space direction (no origin): PatientToIndex without it.
    Vector3 DirectionToIndex(const Vector3& direction) const;
    // The patient positions of the eight outer corners of the voxels (half a voxel beyond the
    // centres), for planes that must cover the whole volume.
    void Corners(Vector3 corners[8]) const;

    // The voxels as held; `Voxels<T>` only for the T of Type().
    void* Data() { return data.get(); }
    const void* Data() const { return data.get(); }
    template <typename T> const T* Voxels() const { return reinterpret_cast<const T*>(data.get()); }
    template <typename T> T* Voxels() { return reinterpret_cast<T*>(data.get()); }
    // The modality value of one voxel.
    double ValueAt(unsigned column, unsigned row, unsigned slice) const;

    // The smallest and largest modality value: what points outside the volume show, and the range a
    // writer must store. Set by the builder once the voxels are in (FindRange).
    double MinimumValue() const { return minimum; }
    double MaximumValue() const { return maximum; }
    void FindRange();

    // "HU", the Rescale Type or Units of the images, or empty.
    const std::wstring& Unit() const { return unit; }
    void SetUnit(const std::wstring& text) { unit = text; }
    const std::string& FrameOfReferenceUid() const { return frameOfReference; }
    void SetFrameOfReferenceUid(const std::string& uid) { frameOfReference = uid; }

private:
    CVolumeGrid grid;
    VoxelType type;
    CVoxelRescale rescale;
    Vector3 normal;
    // Rows of the patient-to-index matrix.
    Vector3 inverse[3];
    struct Release {
        void operator()(unsigned char* block) const;
    };
    std::unique_ptr<unsigned char, Release> data;
    double minimum = 0;
    double maximum = 0;
    std::wstring unit;
    std::string frameOfReference;
};
