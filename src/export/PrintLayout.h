#pragma once

#include <vector>

#include "export/PrintOptions.h"

// The arithmetic of a printed page: how many pages an image needs, where the header and footer bands
// and the image area lie, how frames are laid out several to a page, and where an image goes in its
// cell. Works in device pixels given the device's pixels per inch; draws nothing.
class CPrintLayout {
public:
    // A rectangle in device pixels; right and bottom are outside it.
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        int Width() const { return right - left; }
        int Height() const { return bottom - top; }
        bool operator==(const Rect& other) const {
            return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
        }
    };
    // The bands and the image area of one page.
    struct PageAreas {
        bool hasHeader = false;
        bool hasFooter = false;
        Rect header;
        Rect footer;
        Rect images;
    };

    // Height of the header and footer bands, and the gap between frames before centring, in inches.
    static constexpr float kBandHeight = 0.5f;
    static constexpr float kCellGap = 0.1f;

    CPrintLayout(const CPrintOptions& options, int pixelsPerInchX, int pixelsPerInchY);

    // 0 without an image; 1 unless all frames are printed and the image is a DICOM image; otherwise
    // the frames divided by the images per page, rounded up.
    int GetPageCount(bool hasImage, bool isDicom, int frameCount) const;
    // Whether the page holds several frames (all frames printed, a DICOM image of more than one frame).
    bool PrintsFramesPerPage(bool isDicom, int frameCount) const;
    // The first frame of page `page` (from 1) and how many frames it holds.
    void GetPageFrames(int page, int frameCount, int& first, int& count) const;

    PageAreas LayoutPage(const Rect& page) const;
    // Columns and rows for `perPage` frames: the portrait grid, turned when the area is wider than tall.
    static void GetGrid(int perPage, const Rect& area, int& columns, int& rows);
    // The cells of the first `count` frames of a page (at most columns × rows), row by row, sized to
    // the image's aspect and centred in the area.
    std::vector<Rect> LayoutCells(const Rect& area, int columns, int rows, float imageWidth,
                                  float imageHeight, int count) const;
    // Where an image of `width` × `height` image pixels goes in a cell: one pixel per millimetre when
    // that fits, otherwise scaled to fit keeping its aspect; centred.
    Rect FitImage(const Rect& cell, float width, float height) const;

private:
    CPrintOptions options;
    int pixelsPerInchX;
    int pixelsPerInchY;
};
