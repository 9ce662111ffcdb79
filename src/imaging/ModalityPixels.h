#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "view/Point.h"
#include "view/RectF.h"

// Which pixels a region takes: those whose centres lie inside the rectangle (left and top edges
// included, right and bottom excluded), or inside or on the ellipse inscribed in it.
enum class RegionShape {
    Rectangle,
    Ellipse,
};

// Statistics of one sample over the pixels of a region; the standard deviation is the
// population's. With count 0 the other fields mean nothing.
struct RegionStatistics {
    size_t count = 0;
    double mean = 0;
    double sd = 0;
    double min = 0;
    double max = 0;
};

// The values of one frame of an image as it is displayed (after flips, turns, resizing and
// filters), in modality units: each element read from the pixel buffer becomes
// value = element * valueSlope + valueIntercept, and the stored value, when it is known,
// element * storedSlope + storedIntercept. Grey images have one sample per pixel, colour images
// three (red, green, blue). Image coordinates are those of the image's bounds, which normally
// equal pixel coordinates: pixel (c, r) covers [c, c + 1) x [r, r + 1).
class CModalityPixels {
public:
    enum class ElementType { Uint8, Sint8, Uint16, Sint16, Uint32, Sint32 };
    // One sample's elements: the first pixel's, then every `step` elements the next pixel, rows
    // following each other without padding.
    struct Plane {
        const void* data = nullptr;
        ElementType type = ElementType::Uint8;
        size_t step = 1;
    };
    // A linear map from buffer elements to values.
    struct Rescale {
        double slope = 1;
        double intercept = 0;
    };

    // `owner` keeps the buffers alive; `boundsWidth` and `boundsHeight` give the image
    // coordinates the pixels are spread over.
    CModalityPixels(int width, int height, std::vector<Plane> planes, std::shared_ptr<const void> owner,
                    float boundsWidth, float boundsHeight);

    void SetValueRescale(const Rescale& rescale) { valueRescale = rescale; }
    // Without one the stored values are unknown.
    void SetStoredRescale(const Rescale& rescale);
    void SetUnit(const std::wstring& text) { unit = text; }

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetSamples() const { return static_cast<int>(planes.size()); }
    bool HasStored() const { return hasStored; }
    // "HU", the Rescale Type or Units, or empty for plain stored values and colour samples.
    const std::wstring& GetUnit() const { return unit; }

    // The pixel under an image point; false outside the image.
    bool PixelAt(const Point& imagePoint, int& column, int& row) const;
    double GetValue(int column, int row, int sample = 0) const;
    double GetStored(int column, int row, int sample = 0) const;
    // Statistics per sample of the pixels whose centres lie in the region, given in image
    // coordinates in either order of its corners; parts outside the image count nothing.
    std::vector<RegionStatistics> Measure(RegionShape shape, const RectF& region) const;

private:
    double Element(int column, int row, int sample) const;
    RegionStatistics MeasurePlane(const Plane& plane, RegionShape shape, const RectF& pixelRegion) const;

    int width;
    int height;
    std::vector<Plane> planes;
    std::shared_ptr<const void> owner;
    // Pixels per image-coordinate unit.
    float scaleX;
    float scaleY;
    Rescale valueRescale;
    Rescale storedRescale;
    bool hasStored = false;
    std::wstring unit;
};

// Numbers as the probe and the command line print them: up to ten significant digits, no
// trailing zeros, a point as decimal separator ("-743.25", "1000", "0.1").
std::wstring FormatPixelNumber(double value);
// The probe text of a pixel: "x 120, y 45: -743 HU" or, for colour, "x 3, y 4: R 10 G 20 B 30".
std::wstring FormatPixelProbe(const CModalityPixels& pixels, int column, int row);
// The statistics of a region on three short lines: "Mean -743.25  SD 12.50 HU", "Min -1000  Max -512 HU",
// "n 1234"; colour images give each figure as red/green/blue. "n 0" for an empty region.
std::wstring FormatRegionStatistics(const std::vector<RegionStatistics>& statistics,
                                    const std::wstring& unit);
