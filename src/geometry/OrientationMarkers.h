#pragma once

#include <string>

#include "geometry/ImagePlane.h"
#include "view/Matrix3x3.h"

// The letters of a patient direction: L/R, P/A and H/F, the strongest component first, each
// component of at least a fifth of the whole (about 12°) counted, so an oblique direction reads
// "LP" and a plain one "L". Empty for the zero vector.
std::string OrientationLetters(const Vector3& direction);

// The patient directions toward the middle of each edge of an image as displayed.
struct OrientationMarkers {
    std::string left;
    std::string right;
    std::string top;
    std::string bottom;
};

// The markers of an image of plane `plane` whose picture is displayed through `sourceToImage`
// (the image object's map from stored to displayed pixels, which follows flips and quarter turns).
// All empty when the plane has no geometry.
OrientationMarkers MarkersForDisplay(const CImagePlane& plane, const Matrix3x3& sourceToImage);
