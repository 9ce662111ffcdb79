/*
 * Computes the layout of printed pages in device pixels from the print options and the device
 * resolution. Page counts and frame ranges come from allFrames and imagesPerPage. LayoutPage cuts
 * the header and footer bands from the page and insets the rest by the margins. GetGrid chooses
 * columns and rows for that area, LayoutCells sizes equal cells to the image's aspect and spreads
 * them over it, and FitImage places the image in each cell.
 */
#include "export/PrintLayout.h"

#include <algorithm>
#include <cmath>

CPrintLayout::CPrintLayout(const CPrintOptions& options, int pixelsPerInchX, int pixelsPerInchY)
    : options(options), pixelsPerInchX(pixelsPerInchX), pixelsPerInchY(pixelsPerInchY) {}

int CPrintLayout::GetPageCount(bool hasImage, bool isDicom, int frameCount) const {
    if (!hasImage)
        return 0;
    if (!options.allFrames || !isDicom)
        return 1;
    const int perPage = std::max(1, options.imagesPerPage);
    // Rounds up: 7 frames at 6 per page give (7 + 5) / 6 = 2 pages. A negative frame count gives
    // 0, and imagesPerPage below 1 counts as 1.
    return (std::max(0, frameCount) + perPage - 1) / perPage;
}

bool CPrintLayout::PrintsFramesPerPage(bool isDicom, int frameCount) const {
    return options.allFrames && isDicom && frameCount > 1;
}

void CPrintLayout::GetPageFrames(int page, int frameCount, int& first, int& count) const {
    const int perPage = std::max(1, options.imagesPerPage);
    // Pages count from 1. At 6 per page with 7 frames, page 2 starts at frame 6 and holds 1 frame;
    // a page past the end holds 0.
    first = std::max(0, page - 1) * perPage;
    count = std::clamp(frameCount - first, 0, perPage);
}

CPrintLayout::PageAreas CPrintLayout::LayoutPage(const Rect& page) const {
    const int left = static_cast<int>(options.marginLeft * pixelsPerInchX);
    const int right = static_cast<int>(options.marginRight * pixelsPerInchX);
    const int top = static_cast<int>(options.marginTop * pixelsPerInchY);
    const int bottom = static_cast<int>(options.marginBottom * pixelsPerInchY);
    const int band = static_cast<int>(kBandHeight * pixelsPerInchY);
    PageAreas areas;
    Rect remaining = page;
    if (options.showHeader) {
        areas.hasHeader = true;
        // Bands lie at the very top and bottom edges of the page and are narrowed only by the side
        // margins; the top and bottom margins apply to the image area inside them.
        areas.header = {page.left + left, page.top, page.right - right, page.top + band};
        remaining.top = areas.header.bottom;
    }
    if (options.showFooter) {
        areas.hasFooter = true;
        areas.footer = {page.left + left, page.bottom - band, page.right - right, page.bottom};
        remaining.bottom = areas.footer.top;
    }
    areas.images = {remaining.left + left, remaining.top + top, remaining.right - right,
                    remaining.bottom - bottom};
    return areas;
}

void CPrintLayout::GetGrid(int perPage, const Rect& area, int& columns, int& rows) {
    struct Grid {
        int perPage, columns, rows;
    };
    static const Grid grids[] = {{1, 1, 1}, {2, 1, 2},  {4, 2, 2},  {6, 2, 3},  {8, 2, 4},
                                 {9, 3, 3}, {10, 2, 5}, {12, 3, 4}, {15, 3, 5}, {16, 4, 4}};
    columns = rows = 0;
    for (const Grid& grid : grids)
        if (grid.perPage == perPage) {
            columns = grid.columns;
            rows = grid.rows;
        }
    if (columns == 0) { // a count outside the list: the squarest grid that holds it
        // For a count not in the table, 7 gives ceil(sqrt 7) = 3 columns and (7 + 2) / 3 = 3 rows.
        columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(std::max(1, perPage)))));
        rows = (std::max(1, perPage) + columns - 1) / columns;
    }
    // The table's grids have no more columns than rows; on an area wider than tall the swap turns
    // 6 per page from 2×3 into 3×2.
    if (area.Width() > area.Height())
        std::swap(columns, rows);
}

std::vector<CPrintLayout::Rect> CPrintLayout::LayoutCells(const Rect& area, int columns, int rows,
                                                          float imageWidth, float imageHeight,
                                                          int count) const {
    std::vector<Rect> cells;
    if (columns < 1 || rows < 1 || imageWidth <= 0 || imageHeight <= 0 || area.Width() <= 0 ||
        area.Height() <= 0)
        return cells;
    const double areaWidth = static_cast<double>(area.Width());
    const double areaHeight = static_cast<double>(area.Height());
    // Gaps are truncated to whole device pixels: 0.1 inch at 300 dpi is 30.
    double gapX = static_cast<double>(static_cast<int>(kCellGap * pixelsPerInchX));
    double gapY = static_cast<double>(static_cast<int>(kCellGap * pixelsPerInchY));
    // The columns fix the width first and the image aspect gives the height; if the rows then
    // overflow, the height is limited instead and the width follows it.
    double w = (areaWidth - (columns - 1) * gapX) / columns;
    double h = w * imageHeight / imageWidth;
    if (rows * h + (rows - 1) * gapY > areaHeight) {
        h = (areaHeight - (rows - 1) * gapY) / rows;
        w = h * imageWidth / imageHeight;
    }
    // Shrink by whole pixels until both directions fit.
    while (w > 1 && h > 1) {
        if (columns * w + (columns - 1) * gapX > areaWidth) {
            w -= 1;
            h = w * imageHeight / imageWidth;
        } else if (rows * h + (rows - 1) * gapY > areaHeight) {
            h -= 1;
            w = h * imageWidth / imageHeight;
        } else {
            break;
        }
    }
    double marginX = 0, marginY = 0;
    // Space left over is split into columns + 1 equal gaps, so the outer margins match the inner
    // gaps: an area of 1000 with 2 cells of 400 gives gaps of 66.7. A single column or row keeps
    // margin 0 and sits at the area's edge.
    if (columns > 1 && columns * w + (columns - 1) * gapX < areaWidth)
        marginX = gapX = (areaWidth - columns * w) / (columns + 1);
    if (rows > 1 && rows * h + (rows - 1) * gapY < areaHeight)
        marginY = gapY = (areaHeight - rows * h) / (rows + 1);
    const int cellWidth = static_cast<int>(w);
    const int cellHeight = static_cast<int>(h);
    // Frames beyond the grid's capacity get no cell.
    const int used = std::clamp(count, 0, columns * rows);
    for (int i = 0; i < used; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Positions use the fractional cell size and gap, so truncation does not accumulate across
        // cells.
        const int left = area.left + static_cast<int>(marginX + column * (w + gapX));
        const int top = area.top + static_cast<int>(marginY + row * (h + gapY));
        cells.push_back({left, top, left + cellWidth, top + cellHeight});
    }
    return cells;
}

CPrintLayout::Rect CPrintLayout::FitImage(const Rect& cell, float width, float height) const {
    constexpr double kInchesPerCentimetre = 0.3937008;
    // The natural size is one image pixel per millimetre: 254 pixels is 25.4 mm, or 1 inch, which
    // at 300 dpi is 300 device pixels.
    const double naturalWidth = double(width) / 10 * kInchesPerCentimetre * pixelsPerInchX;
    const double naturalHeight = double(height) / 10 * kInchesPerCentimetre * pixelsPerInchY;
    const double cellWidth = cell.Width();
    const double cellHeight = cell.Height();
    // A zero or negative image size or cell yields an empty rectangle at the cell's top-left
    // corner.
    if (naturalWidth <= 0 || naturalHeight <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return {cell.left, cell.top, cell.left, cell.top};
    double w = naturalWidth, h = naturalHeight;
    // The image is scaled only when it does not fit strictly inside the cell. If it is narrower in
    // aspect than the cell, the height binds; otherwise the width does.
    if (!(naturalWidth < cellWidth && naturalHeight < cellHeight)) {
        const double aspect = naturalWidth / naturalHeight;
        if (aspect < cellWidth / cellHeight) {
            h = cellHeight;
            w = cellHeight * aspect;
        } else {
            w = cellWidth;
            h = cellWidth / aspect;
        }
    }
    // The tolerance keeps rounding noise from costing a whole device pixel.
    const int fitWidth = static_cast<int>(w + 1e-6);
    const int fitHeight = static_cast<int>(h + 1e-6);
    // Centring uses integer division, so an odd leftover pixel falls to the right or bottom.
    const int left = cell.left + (cell.Width() - fitWidth) / 2;
    const int top = cell.top + (cell.Height() - fitHeight) / 2;
    return {left, top, left + fitWidth, top + fitHeight};
}
