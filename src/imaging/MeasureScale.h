#pragma once

#include "util/LengthFormat.h"

// The physical size of a pixel in Pixel Spacing's order: the row spacing (vertical, the distance
// between rows) first, then the column spacing (horizontal).
struct PixelSize {
    float row = 1;
    float column = 1;

    bool operator==(const PixelSize& other) const { return row == other.row && column == other.column; }
};

// Millimetres per pixel of an image as it is displayed now, along its horizontal (x) and vertical
// (y) axes, and what they count. With the basis Pixels both are 1 and lengths are in pixels.
struct MeasureScale {
    float x = 1;
    float y = 1;
    LengthBasis basis = LengthBasis::Pixels;
};

// What a calibration is shared by: images whose stored pixels have the same spacing from the same
// attribute (or none) and the same number of columns and rows.
struct SourcePixelKey {
    LengthBasis basis = LengthBasis::Pixels;
    PixelSize spacing;
    unsigned columns = 0;
    unsigned rows = 0;

    bool operator==(const SourcePixelKey& other) const {
        return basis == other.basis && spacing == other.spacing && columns == other.columns &&
               rows == other.rows;
    }
};
