#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/ImagePlane.h"
#include "geometry/Vector3.h"

class CVolume;

// The three planes of the patient, in the standard's directions: axial rows run to the patient's left
// and columns to posterior; coronal rows to the left and columns to the feet; sagittal rows to
// posterior and columns to the feet.
enum class PlaneOrientation { Axial, Coronal, Sagittal };

// The row and column directions of a standard plane.
void StandardDirections(PlaneOrientation orientation, Vector3& row, Vector3& column);
// "Axial", "Coronal" or "Sagittal".
std::wstring PlaneOrientationName(PlaneOrientation orientation);

// Row and column directions made orthonormal from two directions: the row keeps its direction and
// the column loses its part along the row. Nothing when either is zero or they are parallel.
std::optional<std::pair<Vector3, Vector3>> OrthonormalDirections(const Vector3& row, const Vector3& column);

// The plane with the given (orthonormal) directions through `point` that covers all of the volume seen
// along its normal, with square pixels `pixelSpacing` mm apart (0: the volume's smallest spacing), laid
// from the first voxel's centre.
CImagePlane PlaneThrough(const CVolume& volume, const Vector3& point, const Vector3& row,
                         const Vector3& column, double pixelSpacing = 0);

// The parallel planes that cut through the whole volume, `spacing` mm apart along their normal
// (0: the volume's smallest spacing), in order along the normal, each covering the volume as
// PlaneThrough does. Planes and pixels are laid from the first voxel's centre, so they fall on the
// voxels when the spacings agree, and reach to the volume's outer edges.
std::vector<CImagePlane> PlaneStack(const CVolume& volume, const Vector3& row, const Vector3& column,
                                    double pixelSpacing = 0, double spacing = 0);
// How many planes PlaneStack would give, without making them (for bounds).
double PlaneStackCount(const CVolume& volume, const Vector3& row, const Vector3& column, double spacing = 0);
