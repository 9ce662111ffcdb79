#pragma once

#include <string>

#include "view/Point.h"

class CImageObject;

// How measurements on an image are scaled and labelled: millimetres per image pixel
// (horizontal, vertical) and the names of the length and area units. The viewer's measurements
// and the command line both take them from here.
struct CMeasureUnit {
    Point spacing{1.0f, 1.0f};
    std::wstring length = L"px";
    std::wstring area = L"px\u00B2";
};

// From the image's measure scale: the calibration, else Pixel Spacing, else Imager Pixel Spacing, else pixels.
// A null image measures in pixels.
CMeasureUnit GetMeasureUnit(CImageObject* image);
