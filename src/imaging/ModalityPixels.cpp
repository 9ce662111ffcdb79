/*
 * Maps image coordinates to pixels through a scale fixed at construction, reads typed buffer
 * elements and rescales them, and gathers statistics for each sample over a region. Measure
 * converts the region to pixel coordinates once. MeasurePlane then walks each row's run of covered
 * columns and hands each run to AddRun through WithElements, so the inner loop runs on the plane's
 * real element type. The value rescale is applied only to the finished sums. The formatting
 * functions turn single values and statistics into the probe and label text.
 */
#include "imaging/ModalityPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "util/Utf8.h"

CModalityPixels::CModalityPixels(int width, int height, std::vector<Plane> planes,
                                 std::shared_ptr<const void> owner, float boundsWidth, float boundsHeight)
    : width(width), height(height), planes(std::move(planes)), owner(std::move(owner)),
      scaleX(boundsWidth > 0 ? width / boundsWidth : 1.0f),
      scaleY(boundsHeight > 0 ? height / boundsHeight : 1.0f) {}

void CModalityPixels::SetStoredRescale(const Rescale& rescale) {
    storedRescale = rescale;
    // hasStored is set only here, so HasStored turns true once a stored rescale has been given.
    hasStored = true;
}

bool CModalityPixels::PixelAt(const Point& imagePoint, int& column, int& row) const {
    // Floor rather than truncation, so a point just left of or above the image (x -0.5 gives -1)
    // is rejected instead of landing in column 0.
    const double x = std::floor(static_cast<double>(imagePoint.x) * scaleX);
    const double y = std::floor(static_cast<double>(imagePoint.y) * scaleY);
    // Written as a negated conjunction so that a NaN coordinate, which fails every comparison, is
    // rejected as well.
    if (!(x >= 0 && y >= 0 && x < width && y < height))
        return false;
    column = static_cast<int>(x);
    row = static_cast<int>(y);
    return true;
}

namespace {

template <typename T> inline const T* Elements(const CModalityPixels::Plane& plane) {
    return static_cast<const T*>(plane.data);
}

// Calls `visit` with the plane's elements typed.
template <typename Visit> auto WithElements(const CModalityPixels::Plane& plane, Visit&& visit) {
    using E = CModalityPixels::ElementType;
    switch (plane.type) {
    case E::Sint8:
        return visit(Elements<int8_t>(plane));
    case E::Uint16:
        return visit(Elements<uint16_t>(plane));
    case E::Sint16:
        return visit(Elements<int16_t>(plane));
    case E::Uint32:
        return visit(Elements<uint32_t>(plane));
    case E::Sint32:
        return visit(Elements<int32_t>(plane));
    // Uint8 and any type not listed above read the buffer as unsigned bytes.
    case E::Uint8:
    default:
        return visit(Elements<uint8_t>(plane));
    }
}

// Sums of one contiguous run of pixels, shifted by a reference value so that large values
// do not cancel in the sum of squares.
struct Sums {
    size_t count = 0;
    // The first element of the whole region; sum and squares hold deviations from it, while min
    // and max hold raw element values.
    double reference = 0;
    double sum = 0;
    double squares = 0;
    double min = 0;
    double max = 0;
};

// Adds count elements, each step elements after the previous one, to sums. The run's sums are kept
// locally and merged at the end, and low and high are compared in the element's own type.
template <typename T> void AddRun(const T* first, size_t step, size_t count, Sums& sums) {
    if (count == 0)
        return;
    // Every run must share one reference, or the shifted sums could not be added together, so it
    // is taken only from the region's first element.
    if (sums.count == 0) {
        sums.reference = static_cast<double>(*first);
        sums.min = sums.max = sums.reference;
    }
    const double reference = sums.reference;
    double sum = 0, squares = 0;
    T low = *first, high = *first;
    for (size_t i = 0; i < count; ++i) {
        const T element = first[i * step];
        low = element < low ? element : low;
        high = element > high ? element : high;
        // Example: elements 1000 and 1002 with reference 1000 add d values 0 and 2, giving sum 2
        // and squares 4, instead of squares near two million.
        const double d = static_cast<double>(element) - reference;
        sum += d;
        squares += d * d;
    }
    sums.sum += sum;
    sums.squares += squares;
    sums.min = std::min(sums.min, static_cast<double>(low));
    sums.max = std::max(sums.max, static_cast<double>(high));
    sums.count += count;
}

} // namespace

double CModalityPixels::Element(int column, int row, int sample) const {
    // Row-major with step elements per pixel and no bounds check, so column, row and sample must
    // already be in range.
    const Plane& plane = planes[static_cast<size_t>(sample)];
    const size_t index =
        (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * plane.step;
    return WithElements(plane, [index](auto elements) { return static_cast<double>(elements[index]); });
}

double CModalityPixels::GetValue(int column, int row, int sample) const {
    return Element(column, row, sample) * valueRescale.slope + valueRescale.intercept;
}

double CModalityPixels::GetStored(int column, int row, int sample) const {
    return Element(column, row, sample) * storedRescale.slope + storedRescale.intercept;
}

RegionStatistics CModalityPixels::MeasurePlane(const Plane& plane, RegionShape shape,
                                               const RectF& pixelRegion) const {
    const double left = pixelRegion.left, right = pixelRegion.right;
    const double top = pixelRegion.top, bottom = pixelRegion.bottom;
    // The first index whose centre (index + 0.5) is at or after `edge`, kept within one of the
    // image on each side so that huge regions cannot overflow.
    auto firstIndex = [](double edge, long size) {
        // Example: edge 2.5 gives ceil(2.0) = 2, whose centre 2.5 lies on the edge, and edge 2.6
        // gives 3. Clamping to [-1, size + 1] keeps the cast to long defined for infinite or huge
        // edges.
        const double index = std::ceil(edge - 0.5);
        return static_cast<long>(std::min(static_cast<double>(size + 1), std::max(-1.0, index)));
    };
    // A rectangle takes the centres in [top, bottom); an ellipse its border as well, so its last
    // row may be the one whose centre lies on the bottom edge.
    const bool ellipse = shape == RegionShape::Ellipse;
    const long rowBegin = std::max(0L, firstIndex(top, height));
    // The ellipse admits one more row so that a row centred exactly on the bottom edge is tested;
    // the dy2 check below drops it when it lies outside.
    const long rowEnd = std::min(static_cast<long>(height), firstIndex(bottom, height) + (ellipse ? 1 : 0));
    const double centerX = (left + right) / 2, centerY = (top + bottom) / 2;
    const double a = (right - left) / 2, b = (bottom - top) / 2;
    auto insideEllipse = [&](long column, double dy2) {
        const double dx = (column + 0.5 - centerX) / a;
        return dx * dx + dy2 <= 1.0;
    };

    Sums sums;
    for (long row = rowBegin; row < rowEnd; ++row) {
        // A rectangle uses this column range on every row; the ellipse branch replaces it row by
        // row.
        long columnBegin = firstIndex(left, width), columnEnd = firstIndex(right, width); // [begin, end)
        if (ellipse) {
            // With a zero width or height, dividing by a or b would give infinities or NaN, so
            // such an ellipse takes no pixels.
            if (!(a > 0 && b > 0))
                break;
            const double dy = (row + 0.5 - centerY) / b;
            const double dy2 = dy * dy;
            if (dy2 > 1.0)
                continue;
            // half is the ellipse's half-width at this row's centre.
            const double half = a * std::sqrt(1.0 - dy2);
            // The square root estimates the run; the membership test itself settles its ends,
            // which only matter inside the image.
            columnBegin = firstIndex(centerX - half, width);
            columnEnd = firstIndex(centerX + half, width) + 1;
            // Rounding can put the estimate off by one either way, so each end is widened while
            // its neighbour is inside and narrowed while the end itself is outside. The same
            // insideEllipse test decides every column, keeping the <= 1 border rule.
            while (columnBegin > 0 && insideEllipse(columnBegin - 1, dy2))
                --columnBegin;
            while (columnBegin < columnEnd && !insideEllipse(columnBegin, dy2))
                ++columnBegin;
            while (columnEnd < width && insideEllipse(columnEnd, dy2))
                ++columnEnd;
            while (columnEnd > columnBegin && !insideEllipse(columnEnd - 1, dy2))
                --columnEnd;
        }
        columnBegin = std::max(0L, columnBegin);
        columnEnd = std::min(static_cast<long>(width), columnEnd);
        // A run wholly outside the image leaves end at or before begin after clipping, and the row
        // is skipped.
        if (columnEnd <= columnBegin)
            continue;
        const size_t offset =
            (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(columnBegin)) *
            plane.step;
        // The lambda is instantiated for each element type; offset counts elements, not bytes.
        WithElements(plane, [&](auto elements) {
            AddRun(elements + offset, plane.step, static_cast<size_t>(columnEnd - columnBegin), sums);
        });
    }

    RegionStatistics result;
    result.count = sums.count;
    if (sums.count == 0)
        return result;
    const double n = static_cast<double>(sums.count);
    const double shiftedMean = sums.sum / n;
    // The variance E[d²] − E[d]² does not depend on the shift, and max with 0 absorbs slightly
    // negative rounding. Example: 10, 12, 14 with reference 10 give d 0, 2, 4: 20/3 − 4 = 8/3.
    const double variance = std::max(0.0, sums.squares / n - shiftedMean * shiftedMean);
    const double slope = valueRescale.slope, intercept = valueRescale.intercept;
    result.mean = (sums.reference + shiftedMean) * slope + intercept;
    // Scaling the values scales their deviation by the slope's absolute value; the intercept does
    // not change it.
    result.sd = std::sqrt(variance) * std::fabs(slope);
    const double low = sums.min * slope + intercept, high = sums.max * slope + intercept;
    // A negative slope turns the raw maximum into the smallest value, so low and high are ordered
    // only after rescaling.
    result.min = std::min(low, high);
    result.max = std::max(low, high);
    return result;
}

std::vector<RegionStatistics> CModalityPixels::Measure(RegionShape shape, const RectF& region) const {
    RectF pixelRegion{region.left * scaleX, region.top * scaleY, region.right * scaleX,
                      region.bottom * scaleY};
    // Normalize is relied on to put the corners in order, since the caller may give them either
    // way round.
    pixelRegion.Normalize();
    std::vector<RegionStatistics> result;
    // A region with an edge that is not a number takes no pixels.
    for (float edge : {pixelRegion.left, pixelRegion.top, pixelRegion.right, pixelRegion.bottom})
        if (std::isnan(edge))
            return std::vector<RegionStatistics>(planes.size());
    for (const Plane& plane : planes)
        result.push_back(MeasurePlane(plane, shape, pixelRegion));
    return result;
}

std::wstring FormatPixelNumber(double value) {
    if (value == 0)
        value = 0; // no "-0"
    char text[32];
    // Even the longest %.10g output, such as -1.234567890e-308, fits the 32-byte buffer.
    std::snprintf(text, sizeof text, "%.10g", value);
    return Utf8ToWide(text);
}

namespace {

std::wstring FixedTwo(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::wstring wide = Utf8ToWide(text);
    // A small negative value such as -0.004 rounds to "-0.00", which is shown as "0.00" instead.
    return wide == L"-0.00" ? L"0.00" : wide;
}

} // namespace

std::wstring FormatPixelProbe(const CModalityPixels& pixels, int column, int row) {
    std::wstring text = L"x " + std::to_wstring(column) + L", y " + std::to_wstring(row) + L":";
    // Three samples are taken as red, green and blue; any other count shows only sample 0 followed
    // by the unit.
    if (pixels.GetSamples() == 3) {
        const wchar_t* names[] = {L" R ", L" G ", L" B "};
        for (int sample = 0; sample < 3; ++sample)
            text += names[sample] + FormatPixelNumber(pixels.GetValue(column, row, sample));
        return text;
    }
    text += L" " + FormatPixelNumber(pixels.GetValue(column, row));
    if (!pixels.GetUnit().empty())
        text += L" " + pixels.GetUnit();
    return text;
}

std::wstring FormatRegionStatistics(const std::vector<RegionStatistics>& statistics,
                                    const std::wstring& unit) {
    // The first sample's count stands for all of them, because every plane is measured over the
    // same pixels.
    if (statistics.empty() || statistics[0].count == 0)
        return L"n 0";
    // join formats one field of each sample and separates the results with '/', such as
    // "10.00/20.00/30.00" for colour.
    auto join = [&](auto field) {
        std::wstring text;
        for (size_t i = 0; i < statistics.size(); ++i)
            text += (i ? L"/" : L"") + field(statistics[i]);
        return text;
    };
    // Short lines, so that a label does not run across the picture into its neighbours.
    const std::wstring suffix = unit.empty() ? L"" : L" " + unit;
    // Mean and SD always get two decimals, while Min and Max, being rescaled elements, take the
    // shortest form.
    return L"Mean " + join([](const RegionStatistics& s) { return FixedTwo(s.mean); }) + L"  SD " +
           join([](const RegionStatistics& s) { return FixedTwo(s.sd); }) + suffix + L"\nMin " +
           join([](const RegionStatistics& s) { return FormatPixelNumber(s.min); }) + L"  Max " +
           join([](const RegionStatistics& s) { return FormatPixelNumber(s.max); }) + suffix + L"\nn " +
           std::to_wstring(statistics[0].count);
}
