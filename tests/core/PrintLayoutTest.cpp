/*
 * Checks CPrintLayout's page arithmetic in device pixels: how many pages a job takes and which
 * frames each holds, where the header, footer and image area fall inside the margins, which grid a
 * number of images gets, and how cells and single images are sized and centred. Options builds the
 * CPrintOptions each case needs. The two numbers passed alongside act as the horizontal and
 * vertical resolution, as the margin sums in the band test show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "export/PrintLayout.h"

namespace {

using Rect = CPrintLayout::Rect;

// Only the images per page and the all-frames choice change; everything else keeps CPrintOptions'
// defaults.
CPrintOptions Options(int perPage, bool allFrames = true) {
    CPrintOptions options;
    options.imagesPerPage = perPage;
    options.allFrames = allFrames;
    return options;
}

} // namespace

TEST(PrintLayout, CountsPagesAndTheFramesOnEach) {
    struct Case {
        bool hasImage, isDicom, allFrames;
        int frames, perPage, pages;
    };
    // For a DICOM image printing all frames the page count is frames / per page rounded up: 20 at
    // 6 a page gives 4 and 18 gives exactly 3. No image or no frames gives 0, and a non-DICOM
    // image or printing a single frame gives one page.
    const std::vector<Case> cases = {
        {false, true, true, 20, 6, 0}, {true, false, true, 1, 6, 1},  {true, true, false, 20, 6, 1},
        {true, true, true, 20, 6, 4},  {true, true, true, 1, 16, 1},  {true, true, true, 5, 16, 1},
        {true, true, true, 18, 6, 3},  {true, true, true, 20, 1, 20}, {true, true, true, 0, 6, 0},
    };
    for (const Case& c : cases) {
        CPrintLayout layout(Options(c.perPage, c.allFrames), 300, 300);
        EXPECT_EQ(layout.GetPageCount(c.hasImage, c.isDicom, c.frames), c.pages)
            << c.frames << " frames, " << c.perPage << " per page";
    }
    CPrintLayout layout(Options(6), 300, 300);
    int first = -1, count = -1;
    // Pages count from 1: page 4 of 20 frames at 6 a page starts at frame 18 and holds the 2 that
    // are left.
    layout.GetPageFrames(4, 20, first, count);
    EXPECT_EQ(first, 18);
    EXPECT_EQ(count, 2);
    layout.GetPageFrames(1, 20, first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 6);
    // True only when the first argument is true and there is more than one frame.
    EXPECT_TRUE(layout.PrintsFramesPerPage(true, 2));
    EXPECT_FALSE(layout.PrintsFramesPerPage(true, 1));
    EXPECT_FALSE(layout.PrintsFramesPerPage(false, 20));
}

TEST(PrintLayout, BandsAndMarginsFrameTheImageArea) {
    CPrintOptions options;
    CPrintLayout both(options, 300, 300);
    // Letter paper at 300 dpi is 2550 × 3300; quarter-inch margins (75) trim the left and right,
    // the header and footer bands are 150 tall at the page edges, and the images keep 75 clear of
    // each band, from 225 to 3075.
    const CPrintLayout::PageAreas areas = both.LayoutPage({0, 0, 2550, 3300});
    EXPECT_TRUE(areas.hasHeader && areas.hasFooter);
    EXPECT_EQ(areas.header, (Rect{75, 0, 2475, 150}));
    EXPECT_EQ(areas.footer, (Rect{75, 3150, 2475, 3300}));
    EXPECT_EQ(areas.images, (Rect{75, 225, 2475, 3075}));
    options.showHeader = options.showFooter = false;
    CPrintLayout none(options, 300, 200);
    const CPrintLayout::PageAreas bare = none.LayoutPage({10, 20, 2560, 2220});
    EXPECT_FALSE(bare.hasHeader || bare.hasFooter);
    // At 300 × 200 dpi the margins are 75 across and 50 down, added to the page's own origin: left
    // 10 + 75 = 85, top 20 + 50 = 70, bottom 2220 - 50 = 2170.
    EXPECT_EQ(bare.images, (Rect{85, 70, 2485, 2170}));
}

TEST(PrintLayout, GridsTurnForLandscapeAreas) {
    struct Case {
        int perPage, columns, rows;
    };
    const std::vector<Case> cases = {{1, 1, 1}, {2, 1, 2},  {4, 2, 2},  {6, 2, 3},  {8, 2, 4},
                                     {9, 3, 3}, {10, 2, 5}, {12, 3, 4}, {15, 3, 5}, {16, 4, 4}};
    for (const Case& c : cases) {
        int columns = 0, rows = 0;
        // In a portrait area the grid has no more columns than rows; the same count in a landscape
        // area swaps them.
        CPrintLayout::GetGrid(c.perPage, {0, 0, 1000, 1400}, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.perPage;
        EXPECT_EQ(rows, c.rows) << c.perPage;
        CPrintLayout::GetGrid(c.perPage, {0, 0, 1400, 1000}, columns, rows);
        EXPECT_EQ(columns, c.rows) << c.perPage << " landscape";
        EXPECT_EQ(rows, c.columns) << c.perPage << " landscape";
    }
    int columns = 0, rows = 0;
    // Seven has no exact grid in these cases, only one with room for all seven.
    CPrintLayout::GetGrid(7, {0, 0, 1000, 1400}, columns, rows);
    EXPECT_GE(columns * rows, 7);
}

TEST(PrintLayout, CellsKeepTheImageAspectAndAreCentred) {
    // Worked: three rows of square cells in 1400 with two gaps are 460 tall, so the height limits,
    // and the 80 pixels left across are shared equally before, between and after the two columns,
    // about 26.7 each, which gives 26 and 513. With 4 × 4 the width limits at 242.5, and the 430
    // left in height is split into five spaces of 86, so the rows start at 86 and 414.
    CPrintLayout layout(Options(6), 100, 100); // gaps of 10 pixels
    // Six square frames in a tall area: the height limits the cells, the columns are centred.
    EXPECT_EQ(layout.LayoutCells({0, 0, 1000, 1400}, 2, 3, 100, 100, 6),
              (std::vector<Rect>{{26, 0, 486, 460},
                                 {513, 0, 973, 460},
                                 {26, 470, 486, 930},
                                 {513, 470, 973, 930},
                                 {26, 940, 486, 1400},
                                 {513, 940, 973, 1400}}));
    // Five frames of a 4 × 4 page fill the first row and start the second; the rows are centred.
    EXPECT_EQ(layout.LayoutCells({0, 0, 1000, 1400}, 4, 4, 100, 100, 5),
              (std::vector<Rect>{{0, 86, 242, 328},
                                 {252, 86, 494, 328},
                                 {505, 86, 747, 328},
                                 {757, 86, 999, 328},
                                 {0, 414, 242, 656}}));
    // Every cell lies inside the area whatever the image's shape.
    for (float aspect : {0.1f, 0.5f, 1.0f, 3.0f, 17.0f}) {
        const Rect area{50, 60, 1450, 1060};
        // 100 * aspect sets the image's width, so each cell's width over height should equal
        // aspect, within 5% plus a little for rounding to whole pixels.
        for (const Rect& cell : layout.LayoutCells(area, 3, 2, 100 * aspect, 100, 6)) {
            EXPECT_GE(cell.left, area.left) << aspect;
            EXPECT_GE(cell.top, area.top) << aspect;
            EXPECT_LE(cell.right, area.right) << aspect;
            EXPECT_LE(cell.bottom, area.bottom) << aspect;
            EXPECT_NEAR(float(cell.Width()) / cell.Height(), aspect, 0.05f * aspect + 0.02f);
        }
    }
    // A zero-width area and a zero-width image both yield no cells.
    EXPECT_TRUE(layout.LayoutCells({0, 0, 0, 100}, 2, 2, 10, 10, 4).empty());
    EXPECT_TRUE(layout.LayoutCells({0, 0, 100, 100}, 2, 2, 0, 10, 4).empty());
}

TEST(PrintLayout, ImagesPrintAPixelPerMillimetreUnlessTooLarge) {
    CPrintLayout layout(CPrintOptions(), 300, 300);
    // 100 pixels are 10 cm: 1181 device pixels at 300 per inch, centred in a larger cell.
    EXPECT_EQ(layout.FitImage({0, 0, 2000, 2000}, 100, 100), (Rect{409, 409, 1590, 1590}));
    // Too large for the cell: the width fills it, the height is centred.
    EXPECT_EQ(layout.FitImage({0, 0, 500, 800}, 100, 100), (Rect{0, 150, 500, 650}));
    // A wide cell: the height fills it.
    EXPECT_EQ(layout.FitImage({100, 100, 1100, 400}, 200, 100), (Rect{300, 100, 900, 400}));
    // An image of zero width gives an empty rectangle.
    EXPECT_EQ(layout.FitImage({0, 0, 500, 800}, 0, 100).Width(), 0);
}
