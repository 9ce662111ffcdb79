/*
 * Holds a picture as one vector of packed RGB bytes whose size the constructor fixes, and makes
 * turned or mirrored copies of it. Each copy starts as a new black picture with the right sides
 * and is filled by byte copies, so the source never changes.
 */
#include "picture/Picture.h"

#include <cstring>

CPicture::CPicture(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    // The sides are widened before they are multiplied: 50000 × 50000 × 3 is 7.5 billion, which is
    // beyond an int.
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    this->width = width;
    this->height = height;
}

void CPicture::SetRGB(int x, int y, unsigned char red, unsigned char green, unsigned char blue) {
    unsigned char* pixel = &pixels[Offset(x, y)];
    pixel[0] = red;
    pixel[1] = green;
    pixel[2] = blue;
}

CPicture CPicture::Mirror(bool horizontally) const {
    CPicture result(width, height);
    if (!IsOk())
        return result;
    const size_t row = GetRowBytes();
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = &pixels[static_cast<size_t>(y) * row];
        if (!horizontally) {
            // Top-bottom moves whole rows: with a height of 4, row 0 lands in row 3.
            std::memcpy(&result.pixels[static_cast<size_t>(height - 1 - y) * row], source, row);
            continue;
        }
        unsigned char* target = &result.pixels[static_cast<size_t>(y) * row];
        for (int x = 0; x < width; ++x)
            std::memcpy(target + static_cast<size_t>(width - 1 - x) * 3, source + static_cast<size_t>(x) * 3,
                        3);
    }
    return result;
}

CPicture CPicture::Rotate90(bool clockwise) const {
    CPicture result(height, width);
    if (!IsOk())
        return result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Clockwise, the left column becomes the top row; anticlockwise, the top row becomes the left
            // column.
            const int targetX = clockwise ? height - 1 - y : y;
            // With width 3 and height 2, clockwise, pixel (0, 0) goes to (1, 0), the top right of
            // the 2-wide result.
            const int targetY = clockwise ? x : width - 1 - x;
            std::memcpy(&result.pixels[result.Offset(targetX, targetY)], &pixels[Offset(x, y)], 3);
        }
    return result;
}
