#pragma once

#include <cstddef>
#include <vector>

// A 24-bit picture: rows from the top, three bytes per pixel (red, green, blue), no padding. The
// pixel type the core renders into, reads picture files into and writes them from; the viewer
// converts it for display.
class CPicture {
public:
    // No pixels: IsOk() is false.
    CPicture() = default;
    // Black pixels; no pixels when either side is not positive.
    CPicture(int width, int height);

    bool IsOk() const { return width > 0 && height > 0; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    unsigned char* GetData() { return pixels.empty() ? nullptr : pixels.data(); }
    const unsigned char* GetData() const { return pixels.empty() ? nullptr : pixels.data(); }
    // The bytes of one row (3 * width).
    size_t GetRowBytes() const { return static_cast<size_t>(width) * 3; }

    unsigned char GetRed(int x, int y) const { return pixels[Offset(x, y)]; }
    unsigned char GetGreen(int x, int y) const { return pixels[Offset(x, y) + 1]; }
    unsigned char GetBlue(int x, int y) const { return pixels[Offset(x, y) + 2]; }
    void SetRGB(int x, int y, unsigned char red, unsigned char green, unsigned char blue);

    // A mirrored copy: left-right when `horizontally`, else top-bottom.
    CPicture Mirror(bool horizontally) const;
    // A copy turned a quarter clockwise (or anticlockwise).
    CPicture Rotate90(bool clockwise) const;

    bool operator==(const CPicture& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }

private:
    size_t Offset(int x, int y) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    }

    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};
