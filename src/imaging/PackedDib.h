#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The 40-byte header of a device-independent bitmap, little-endian as stored.
#pragma pack(push, 1)
struct CBitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0; // positive: rows stored bottom-up
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0; // uncompressed RGB
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(CBitmapInfoHeader) == 40, "a DIB header is 40 bytes");

// A packed DIB: the header, the palette (none at 24 bits), then the pixel rows bottom-up, each padded
// to a multiple of 4 bytes. Empty when there is no image. The caller owns it.
using PackedDib = std::vector<uint8_t>;

// Bytes in one padded row of a 24-bit DIB.
inline size_t DibRowStride(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
}
