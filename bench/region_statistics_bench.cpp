// Prints how long the statistics of a 512 x 512 ellipse and rectangle take on a 512 x 512 CT
// slice (signed 16-bit, rescaled), beside a plain loop that tests every pixel of the image for
// membership, and how long the probe takes to read one pixel's value and text.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "imaging/ModalityPixels.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianMicroseconds(int repeat, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < 21; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < repeat; ++i)
            work();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeat);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const int size = 512;
    std::vector<int16_t> slice(size * size);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-1024, 3071);
    for (auto& v : slice)
        v = static_cast<int16_t>(value(random));
    CModalityPixels pixels(size, size, {{slice.data(), CModalityPixels::ElementType::Sint16, 1}}, nullptr,
                           size, size);
    pixels.SetValueRescale({1, -1024});
    const RectF whole{0, 0, float(size), float(size)};

    volatile double sink = 0;
    const double ellipse =
        MedianMicroseconds(20, [&] { sink = pixels.Measure(RegionShape::Ellipse, whole)[0].mean; });
    const double rectangle =
        MedianMicroseconds(20, [&] { sink = pixels.Measure(RegionShape::Rectangle, whole)[0].mean; });
    // The plain way: every pixel of the image tested against the ellipse, values converted one by one.
    const double plain = MedianMicroseconds(5, [&] {
        double sum = 0, squares = 0;
        size_t n = 0;
        const double c = size / 2.0, a = size / 2.0;
        for (int r = 0; r < size; ++r)
            for (int col = 0; col < size; ++col) {
                const double dx = (col + 0.5 - c) / a, dy = (r + 0.5 - c) / a;
                if (dx * dx + dy * dy > 1)
                    continue;
                const double v = pixels.GetValue(col, r);
                sum += v;
                squares += v * v;
                ++n;
            }
        sink = sum / n + squares;
    });
    const double probe = MedianMicroseconds(10000, [&] {
        int column = 0, row = 0;
        if (pixels.PixelAt({300.5f, 200.5f}, column, row))
            sink = static_cast<double>(FormatPixelProbe(pixels, column, row).size());
    });
    std::printf("512x512 ellipse statistics (%zu pixels): %.1f us\n",
                pixels.Measure(RegionShape::Ellipse, whole)[0].count, ellipse);
    std::printf("512x512 rectangle statistics:           %.1f us\n", rectangle);
    std::printf("plain per-pixel ellipse loop:           %.1f us\n", plain);
    std::printf("probe value and text of one pixel:      %.2f us\n", probe);
    return 0;
}
