#pragma once

#include <string>

// A scale bar for a view: a round length (1, 2 or 5 times a power of ten millimetres) and how many
// window pixels it covers.
struct ScaleBar {
    double millimetres = 0;
    double windowPixels = 0;
    // The label, e.g. "5 cm", "2 mm", "0.5 mm".
    std::string text;
};

// The longest round length that fits in `maxWindowPixels` at `millimetresPerWindowPixel`; a zero
// bar when the scale is not positive and finite or nothing fits.
ScaleBar ChooseScaleBar(double millimetresPerWindowPixel, double maxWindowPixels);
