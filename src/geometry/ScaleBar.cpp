/*
 * Takes the power of ten not above the longest length that fits and tries 5, 2 and 1 times it,
 * largest first.
 */
#include "geometry/ScaleBar.h"

#include <cmath>
#include <cstdio>

ScaleBar ChooseScaleBar(double millimetresPerWindowPixel, double maxWindowPixels) {
    if (!(millimetresPerWindowPixel > 0) || !std::isfinite(millimetresPerWindowPixel) ||
        !(maxWindowPixels >= 1) || !std::isfinite(maxWindowPixels))
        return {};
    const double longest = millimetresPerWindowPixel * maxWindowPixels;
    // E.g. 0.3 mm per pixel over 200 pixels allows 60 mm: power 10, so 50 mm over about 167
    // pixels, labelled "5 cm".
    double power = std::pow(10.0, std::floor(std::log10(longest)));
    double length = 0;
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= longest * (1 + 1e-9)) {
            length = step * power;
            break;
        }
    ScaleBar bar;
    bar.millimetres = length;
    bar.windowPixels = length / millimetresPerWindowPixel;
    char text[32];
    if (length >= 10 && std::fmod(length, 10) == 0)
        std::snprintf(text, sizeof text, "%g cm", length / 10);
    else
        std::snprintf(text, sizeof text, "%g mm", length);
    bar.text = text;
    return bar;
}
