#pragma once

#include <cstddef>
#include <functional>

#include "geometry/ImagePlane.h"
#include "geometry/SliceStack.h"

class CDCMImageObject;
class CDicomSeries;

// The plane of an image's first frame: from its data set when it is loaded, else from the header
// of its file (read up to the pixel data, nothing kept). No geometry when neither can be read.
CImagePlane ReadImagePlane(CDCMImageObject& image);

// The plane of image `index` of a series; no geometry when it is no DICOM image.
CImagePlane ReadSeriesPlane(CDicomSeries& series, size_t index);

using SeriesPlaneReader = std::function<CImagePlane(CDicomSeries&, size_t)>;

// The planes of a series' images in the series' order, each from `reader`.
CSliceStack ReadSliceStack(CDicomSeries& series, const SeriesPlaneReader& reader = ReadSeriesPlane);
