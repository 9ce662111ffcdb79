#pragma once

#include <cstddef>
#include <vector>

// 8-bit display values of a picture as shown: rows from the top, `channels` samples a pixel (1 grey,
// 3 red-green-blue) interleaved, no padding. What the filters start from and give back.
struct CDisplayPixels {
    int rows = 0;
    int columns = 0;
    int channels = 0;
    std::vector<unsigned char> samples;

    bool IsEmpty() const { return rows <= 0 || columns <= 0 || channels <= 0 || samples.empty(); }
    unsigned char At(int row, int column, int channel = 0) const {
        const size_t pixel = size_t(row) * size_t(columns) + size_t(column);
        return samples[pixel * size_t(channels) + size_t(channel)];
    }
};
