#pragma once

#include "geometry/ImagePlane.h"
#include "geometry/SliceStack.h"

class CDCMImageObject;
class CDicomSeries;

// The plane of an image's first frame: from its data set when it is loaded, else from the header
// of its file (read up to the pixel data, nothing kept). No geometry when neither can be read.
CImagePlane ReadImagePlane(CDCMImageObject& image);

// The planes of a series' images in the series' order.
CSliceStack ReadSliceStack(CDicomSeries& series);
