#pragma once

#include <string>

#include "view/Point.h"

class CImageObject;

// The text that tells the value under the cursor: the image column and row and the pixel's value
// with its unit ("x 120, y 45: -743 HU"), or its three samples for colour images. Empty when the
// point lies outside the image or there is no image or no readable pixel. Reads the image's
// values only: nothing is rendered.
std::wstring PixelProbeText(CImageObject* image, const Point& imagePoint);
