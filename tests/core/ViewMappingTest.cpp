/*
 * Tests CViewMapping, which converts between image and window coordinates at a zoom, against a
 * fake host that records what the mapping does to scroll ranges, positions, bar visibility, window
 * scrolls, repaints and the zoom indicator. The fixture gives every test a 1000 x 800 client and a
 * 512 x 512 object and runs InitialUpdate first, so each fixture test starts in fit mode at 800 /
 * 512 = 1.5625. Parameterised suites cover placement at fit and fixed zooms, degenerate sizes,
 * slider and wheel zoom steps, and scroll requests. Most expected numbers follow two rules the
 * tests pin down: a picture that fits is centred at (client - scaled) / 2; a larger one gets a
 * scroll range [0, scaled - client] and opens at its middle.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "CaseName.h"
#include "view/ViewMapping.h"

namespace {
// A window without a display: records what the mapping does to its scroll bars.
class CFakeMappingHost : public IMappingHost {
public:
    // One scroll bar as last set by the mapping; maximum and position stay 0 until the mapping
    // sets them.
    struct Bar {
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        bool shown = false;
    };

    // With the default 512 x 512 bounds, these sizes give the fit zoom 1.5625, the smaller of 1000
    // / 512 and 800 / 512, which many expectations rely on.
    int clientWidth = 1000;
    int clientHeight = 800;
    // When false, GetObjectBounds reports failure and leaves its argument untouched; tests use
    // this to model having no object.
    bool hasObject = true;
    RectF bounds{0, 0, 512, 512};
    Bar bars[2]; // 0 horizontal, 1 vertical
    // Count of InvalidatePicture calls; tests compare it before and after an operation to tell
    // whether that operation repainted.
    int invalidations = 0;
    // Every ScrollWindow call's (dx, dy), in call order.
    std::vector<std::pair<int, int>> scrolls;
    // Every zoom passed to ShowZoom, in order; tests read back() as the indicator's current value.
    std::vector<float> shownZooms;

    Bar& Horizontal() { return bars[0]; }
    Bar& Vertical() { return bars[1]; }

    void GetClientSize(int& width, int& height) override {
        width = clientWidth;
        height = clientHeight;
    }
    bool GetObjectBounds(RectF& out) override {
        if (hasObject)
            out = bounds;
        return hasObject;
    }
    void SetScrollRange(bool horizontal, int minimum, int maximum) override {
        // horizontal true selects bars[0], the same bar Horizontal() returns.
        Bar& bar = bars[horizontal ? 0 : 1];
        bar.minimum = minimum;
        bar.maximum = maximum;
    }
    int GetScrollPos(bool horizontal) override { return bars[horizontal ? 0 : 1].position; }
    void SetScrollPos(bool horizontal, int position) override {
        bars[horizontal ? 0 : 1].position = position;
    }
    void ShowScrollBar(bool horizontal, bool show) override { bars[horizontal ? 0 : 1].shown = show; }
    void ScrollWindow(int dx, int dy) override { scrolls.emplace_back(dx, dy); }
    void InvalidatePicture() override { ++invalidations; }
    void ShowZoom(float zoom) override { shownZooms.push_back(zoom); }
};

// Members are built in declaration order, so host exists before mapping takes a reference to it;
// gtest builds a fresh fixture for each test.
struct CViewMappingTest : testing::Test {
    CFakeMappingHost host;
    CViewMapping mapping{host};

    void SetUp() override { mapping.InitialUpdate(); }

    // The object's bounds as they lie in the window.
    RectF Picture() {
        // GetImageBounds is in image coordinates; ImageToWindowRect converts it in place.
        RectF picture = mapping.GetImageBounds();
        mapping.ImageToWindowRect(picture);
        return picture;
    }
};

// A 1e-3 tolerance on each edge absorbs float rounding in zoomed coordinates.
void ExpectRect(const RectF& actual, float left, float top, float right, float bottom) {
    EXPECT_NEAR(actual.left, left, 1e-3f);
    EXPECT_NEAR(actual.top, top, 1e-3f);
    EXPECT_NEAR(actual.right, right, 1e-3f);
    EXPECT_NEAR(actual.bottom, bottom, 1e-3f);
}

// Checks all nine entries; degenerate-size tests use it to show no infinity or NaN was produced.
bool IsFinite(const Matrix3x3& matrix) {
    for (const auto& row : matrix.m)
        for (float value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

// Zoom 0 keeps the fit mode from InitialUpdate; maximumX and maximumY are the expected scroll
// maxima, 0 where no bar appears.
struct PlacementCase {
    const char* name;
    RectF bounds;
    float zoom; // 0: fit mode
    float expectedZoom;
    RectF picture;
    bool horizontalBar;
    int maximumX;
    bool verticalBar;
    int maximumY;
};
} // namespace

class ViewMappingPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(ViewMappingPlacement, CentresSmallPicturesAndScrollsLargeOnes) {
    const PlacementCase& c = GetParam();
    CFakeMappingHost host;
    host.bounds = c.bounds;
    CViewMapping mapping(host);
    mapping.InitialUpdate();
    // SetZoom runs only for a fixed zoom, so a case with zoom 0 stays in fit mode.
    if (c.zoom > 0)
        mapping.SetZoom(c.zoom);

    EXPECT_FLOAT_EQ(mapping.GetZoom(), c.expectedZoom);
    EXPECT_EQ(mapping.IsFitToWindow(), c.zoom == 0);
    RectF picture = mapping.GetImageBounds();
    mapping.ImageToWindowRect(picture);
    ExpectRect(picture, c.picture.left, c.picture.top, c.picture.right, c.picture.bottom);
    EXPECT_EQ(host.Horizontal().shown, c.horizontalBar);
    EXPECT_EQ(host.Vertical().shown, c.verticalBar);
    EXPECT_EQ(mapping.GetScrollMinX(), 0);
    EXPECT_EQ(mapping.GetScrollMaxX(), c.maximumX);
    EXPECT_EQ(mapping.GetScrollMinY(), 0);
    EXPECT_EQ(mapping.GetScrollMaxY(), c.maximumY);
    // A bar that appears opens at the middle of its range.
    EXPECT_EQ(host.Horizontal().position, c.maximumX / 2);
    EXPECT_EQ(host.Vertical().position, c.maximumY / 2);
    // The host's range is compared only for a shown bar; a hidden bar's range is left unchecked.
    if (c.horizontalBar) {
        EXPECT_EQ(host.Horizontal().maximum, c.maximumX);
    }
    if (c.verticalBar) {
        EXPECT_EQ(host.Vertical().maximum, c.maximumY);
    }
}

// Worked cases: Fit scales 512 to 800, left (1000 - 800) / 2 = 100. OneToOne centres at (1000 -
// 512) / 2 = 244 and (800 - 512) / 2 = 144. Zoom4 opens at positions 524 and 624, so the picture
// starts at -524, -624. WideOnly has range 2000 - 1000 = 1000, position 500, and its 100 rows
// centred at 350. OffsetBounds is 100 x 200, fitting at min(10, 4) = 4, so 400 wide at (1000 -
// 400) / 2 = 300.
INSTANTIATE_TEST_SUITE_P(
    ViewMapping, ViewMappingPlacement,
    testing::Values(
        PlacementCase{"Fit", {0, 0, 512, 512}, 0, 1.5625f, {100, 0, 900, 800}, false, 0, false, 0},
        PlacementCase{"OneToOne", {0, 0, 512, 512}, 1, 1, {244, 144, 756, 656}, false, 0, false, 0},
        // 2048 x 2048 opens on its centre: ranges [0, 1048] and [0, 1248], positions at half.
        PlacementCase{"Zoom4", {0, 0, 512, 512}, 4, 4, {-524, -624, 1524, 1424}, true, 1048, true, 1248},
        PlacementCase{"WideOnly", {0, 0, 2000, 100}, 1, 1, {-500, 350, 1500, 450}, true, 1000, false, 0},
        // Bounds that do not start at the origin are moved there first.
        PlacementCase{"OffsetBounds", {10, 20, 110, 220}, 0, 4, {300, 0, 700, 800}, false, 0, false, 0}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// The two modes exclude each other: ActualSize ends fit mode and fit mode does not count as actual
// size.
TEST_F(CViewMappingTest, OneToOneIsCheckedAndFitIsNot) {
    EXPECT_TRUE(mapping.IsFitToWindow());
    EXPECT_FALSE(mapping.IsActualSize());
    mapping.ActualSize();
    EXPECT_TRUE(mapping.IsActualSize());
    EXPECT_FALSE(mapping.IsFitToWindow());
}

// Each window point, taken to image and back, must land within 1e-3 of where it started at every
// zoom and scroll position, including 5000, beyond any range here; vertical scroll uses half the
// horizontal value.
TEST_F(CViewMappingTest, WindowPointsMapToImageAndBack) {
    const float zooms[] = {0.3f, 1.0f, 2.5f, 4.0f, 7.3f};
    const int scrolls[] = {0, 17, 300, 5000};
    for (float zoom : zooms) {
        mapping.SetZoom(zoom);
        for (int scroll : scrolls) {
            mapping.ScrollHorzTo(scroll);
            mapping.ScrollVertTo(scroll / 2);
            // The client origin, a fractional point and the bottom-right client pixel.
            for (const Point& start : {Point{0, 0}, Point{123.5f, 456.25f}, Point{999, 799}}) {
                Point p = start;
                mapping.WindowToImagePoint(p);
                mapping.ImageToWindowPoint(p);
                EXPECT_NEAR(p.x, start.x, 1e-3f) << zoom << " " << scroll;
                EXPECT_NEAR(p.y, start.y, 1e-3f) << zoom << " " << scroll;
            }
            RectF rect{5, 6, 700, 500};
            mapping.WindowToImageRect(rect);
            mapping.ImageToWindowRect(rect);
            ExpectRect(rect, 5, 6, 700, 500);
        }
    }
}

// At zoom 4 the picture is 2048 square and opens at -524, -624; after the scrolls its origin is
// minus the new positions.
TEST_F(CViewMappingTest, ScrollingMovesThePictureByThePosition) {
    mapping.SetZoom(4);
    const RectF before = Picture();
    mapping.ScrollHorzTo(100);
    mapping.ScrollVertTo(1000);
    EXPECT_EQ(host.Horizontal().position, 100);
    EXPECT_EQ(host.Vertical().position, 1000);
    ExpectRect(Picture(), 0 - 100, 0 - 1000, 2048 - 100, 2048 - 1000);
    EXPECT_NEAR(before.left, -524, 1e-3f);
    // The window contents move by old - new position.
    ASSERT_EQ(host.scrolls.size(), 2u);
    // dx = 524 - 100 = 424 for the horizontal move; the vertical one gives dy = 624 - 1000 = -376.
    EXPECT_EQ(host.scrolls[0], std::make_pair(524 - 100, 0));
    EXPECT_EQ(host.scrolls[1], std::make_pair(0, 624 - 1000));
}

// Position 419 of 1048 (40 %, truncated) must stay the same share of the new range at zoom 8,
// about 1237.7 of 3096.
TEST_F(CViewMappingTest, ZoomChangeKeepsTheScrollShare) {
    mapping.SetZoom(4);
    const int fortyPercent = static_cast<int>(0.4 * 1048);
    mapping.ScrollHorzTo(fortyPercent);
    mapping.SetZoom(8); // 4096 wide: range [0, 3096]
    // Recomputes the mapping so the range and position below reflect zoom 8.
    mapping.UpdateMapping();
    EXPECT_EQ(mapping.GetScrollMaxX(), 3096);
    EXPECT_NEAR(mapping.GetScrollX() / 3096, static_cast<float>(fortyPercent) / 1048, 1e-5f);
    // The host holds the truncated integer of the float scroll position.
    EXPECT_EQ(host.Horizontal().position, static_cast<int>(mapping.GetScrollX()));
    EXPECT_NEAR(Picture().left, -mapping.GetScrollX(), 1e-3f);
}

// Leaving zoom 4 scrolled to 900: fitting must repaint, restore 1.5625, hide both bars, reset the
// scroll to 0 and recentre.
TEST_F(CViewMappingTest, FittingAgainHidesTheBarsAndRecentres) {
    mapping.SetZoom(4);
    mapping.ScrollHorzTo(900);
    const int invalidations = host.invalidations;
    mapping.FitToWindow();
    EXPECT_GT(host.invalidations, invalidations);
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 1.5625f);
    EXPECT_FALSE(host.Horizontal().shown);
    EXPECT_FALSE(host.Vertical().shown);
    EXPECT_EQ(mapping.GetScrollX(), 0);
    ExpectRect(Picture(), 100, 0, 900, 800);
}

// Already in fit mode, FitToWindow neither repaints nor calls ShowZoom.
TEST_F(CViewMappingTest, FitToWindowInFitModeDoesNothing) {
    const int invalidations = host.invalidations;
    const size_t zoomShows = host.shownZooms.size();
    mapping.FitToWindow();
    EXPECT_EQ(host.invalidations, invalidations);
    EXPECT_EQ(host.shownZooms.size(), zoomShows);
}

// At 400 x 300 the ratios are 400 / 512 and 300 / 512; the smaller, about 0.586, becomes the zoom
// and reaches the indicator.
TEST_F(CViewMappingTest, FitModeFollowsTheWindowSize) {
    host.clientWidth = 400;
    host.clientHeight = 300;
    mapping.OnResize();
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 300.0f / 512);
    ASSERT_FALSE(host.shownZooms.empty());
    EXPECT_FLOAT_EQ(host.shownZooms.back(), 300.0f / 512);
    // A fixed zoom stays.
    mapping.SetZoom(2);
    host.clientWidth = 1000;
    mapping.OnResize();
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 2);
}

// Bounds 2048 x 1024 in 1000 x 800 give 1000 / 2048 (about 0.488) against 800 / 1024 = 0.78125, so
// the width decides.
TEST_F(CViewMappingTest, FitZoomChangesReachTheIndicatorsWhateverCausesThem) {
    ASSERT_TRUE(mapping.IsFitToWindow());
    // Another picture (a turn, a resize, the next image) changes the fit zoom at the next mapping.
    host.bounds = RectF{0, 0, 2048, 1024};
    mapping.UpdateMapping();
    ASSERT_FALSE(host.shownZooms.empty());
    EXPECT_FLOAT_EQ(host.shownZooms.back(), mapping.GetZoom());
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 1000.0f / 2048);
    // A mapping that changes no zoom shows nothing new.
    const size_t shown = host.shownZooms.size();
    // Same bounds and client, same zoom: no second ShowZoom.
    mapping.UpdateMapping();
    EXPECT_EQ(host.shownZooms.size(), shown);
}

// ComputeFitZoom only reports: with width 256 it returns 256 / 512 = 0.5 while zoom 3, fixed mode
// and the checked matrix entry stay; with no object it returns 0.
TEST_F(CViewMappingTest, ComputeFitZoomChangesNothing) {
    mapping.SetZoom(3);
    const Matrix3x3 before = mapping.GetImageToWindow();
    host.clientWidth = 256;
    EXPECT_FLOAT_EQ(mapping.ComputeFitZoom(), 0.5f);
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 3);
    EXPECT_FALSE(mapping.IsFitToWindow());
    EXPECT_EQ(mapping.GetImageToWindow().m[2][0], before.m[2][0]);
    host.hasObject = false;
    EXPECT_EQ(mapping.ComputeFitZoom(), 0);
}

// With no object, UpdateMapping leaves every entry of the matrix as it was, even after the client
// width changes.
TEST_F(CViewMappingTest, WithoutAnObjectTheMatricesStay) {
    const Matrix3x3 before = mapping.GetImageToWindow();
    host.hasObject = false;
    host.clientWidth = 300;
    mapping.UpdateMapping();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(mapping.GetImageToWindow().m[r][c], before.m[r][c]);
}

namespace {
struct DegenerateCase {
    RectF bounds;
    int clientWidth;
    int clientHeight;
};
} // namespace

class ViewMappingDegenerate : public testing::TestWithParam<DegenerateCase> {};

// Zero-size objects and empty windows have no fit zoom; fit mode keeps the last mapping.
TEST_P(ViewMappingDegenerate, FitModeKeepsTheLastMapping) {
    const DegenerateCase& c = GetParam();
    CFakeMappingHost host;
    CViewMapping mapping(host);
    mapping.InitialUpdate();
    const Matrix3x3 before = mapping.GetImageToWindow();
    host.bounds = c.bounds;
    host.clientWidth = c.clientWidth;
    host.clientHeight = c.clientHeight;
    mapping.OnResize();
    EXPECT_EQ(mapping.ComputeFitZoom(), 0);
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 1.5625f);
    EXPECT_TRUE(IsFinite(mapping.GetImageToWindow()));
    EXPECT_TRUE(IsFinite(mapping.GetWindowToImage()));
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(mapping.GetImageToWindow().m[r][col], before.m[r][col]);
    Point p{10, 10};
    mapping.WindowToImagePoint(p);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Cases: an empty object, zero width, zero height, an empty window and a zero-height window.
INSTANTIATE_TEST_SUITE_P(
    ViewMapping, ViewMappingDegenerate,
    testing::Values(DegenerateCase{{0, 0, 0, 0}, 1000, 800}, DegenerateCase{{0, 0, 0, 100}, 1000, 800},
                    DegenerateCase{{0, 0, 100, 0}, 1000, 800}, DegenerateCase{{0, 0, 512, 512}, 0, 0},
                    DegenerateCase{{0, 0, 512, 512}, 1000, 0}),
    [](const testing::TestParamInfo<DegenerateCase>& info) {
        const DegenerateCase& c = info.param;
        // All case bounds start at the origin, so right and bottom serve as the object's size in
        // the name.
        return CaseName(info.index, "Object " + std::to_string(int(c.bounds.right)) + "x" +
                                        std::to_string(int(c.bounds.bottom)) + " window " +
                                        std::to_string(c.clientWidth) + "x" + std::to_string(c.clientHeight));
    });

// At fixed zoom 2 a zero-size object's origin lands on the client centre (500, 400) and no
// horizontal bar appears.
TEST_F(CViewMappingTest, FixedZoomMapsAZeroSizeObjectAtTheCentre) {
    mapping.SetZoom(2);
    host.bounds = RectF{0, 0, 0, 0};
    mapping.OnResize();
    EXPECT_TRUE(IsFinite(mapping.GetWindowToImage()));
    Point p{0, 0};
    mapping.ImageToWindowPoint(p);
    EXPECT_FLOAT_EQ(p.x, 500);
    EXPECT_FLOAT_EQ(p.y, 400);
    EXPECT_FALSE(host.Horizontal().shown);
}

namespace {
// One zoom source scenario, applied after ActualSize sets zoom 1.
struct ZoomStepCase {
    const char* name;
    int slider;     // -1: not used
    int wheelDelta; // per notch
    int notches;
    // 0 means the zoom must stay 1 and nothing repaints.
    float expected; // 0: unchanged
};
} // namespace

class ViewMappingZoomSources : public testing::TestWithParam<ZoomStepCase> {};

TEST_P(ViewMappingZoomSources, StepTheZoomAndRespectTheFloor) {
    const ZoomStepCase& c = GetParam();
    CFakeMappingHost host;
    CViewMapping mapping(host);
    mapping.InitialUpdate();
    mapping.ActualSize();
    const int invalidations = host.invalidations;
    if (c.slider >= 0)
        mapping.SetZoomFromSlider(c.slider);
    for (int i = 0; i < c.notches; ++i)
        mapping.WheelZoom(c.wheelDelta);
    // Rejected input: zoom still 1 and no repaint.
    if (c.expected == 0) {
        EXPECT_FLOAT_EQ(mapping.GetZoom(), 1.0f);
        EXPECT_EQ(host.invalidations, invalidations);
    } else {
        EXPECT_NEAR(mapping.GetZoom(), c.expected, 1e-5f);
        EXPECT_FALSE(mapping.IsFitToWindow());
        // The indicator's last value matches the zoom in effect.
        EXPECT_FLOAT_EQ(host.shownZooms.back(), mapping.GetZoom());
    }
}

// Slider values are percentages: 250 gives 2.5, 10 gives the floor 0.1, 5 and 9 are below it and
// ignored. Each 120 wheel notch moves 0.1: three up give 1.3, eight down give 0.2.
INSTANTIATE_TEST_SUITE_P(
    ViewMapping, ViewMappingZoomSources,
    testing::Values(ZoomStepCase{"Slider250", 250, 0, 0, 2.5f}, ZoomStepCase{"Slider5", 5, 0, 0, 0},
                    ZoomStepCase{"Slider9", 9, 0, 0, 0}, ZoomStepCase{"Slider10", 10, 0, 0, 0.1f},
                    ZoomStepCase{"Slider400", 400, 0, 0, 4.0f},
                    ZoomStepCase{"WheelAwayThree", -1, 120, 3, 1.3f},
                    ZoomStepCase{"WheelTowardsEight", -1, -120, 8, 0.2f}),
    [](const testing::TestParamInfo<ZoomStepCase>& info) { return std::string(info.param.name); });

// After eight notches down (0.2), a ninth leaves both zoom and repaint count unchanged, so the
// wheel stops short of the 0.1 the slider can reach.
TEST_F(CViewMappingTest, TheWheelCannotReachTheFloor) {
    mapping.ActualSize();
    for (int i = 0; i < 8; ++i)
        mapping.WheelZoom(-120);
    const float eighth = mapping.GetZoom();
    const int invalidations = host.invalidations;
    mapping.WheelZoom(-120);
    EXPECT_EQ(mapping.GetZoom(), eighth);
    EXPECT_EQ(host.invalidations, invalidations);
}

// NaN, infinity and 0.05 (below the 0.1 floor) are all rejected: fit mode and 1.5625 remain.
TEST_F(CViewMappingTest, ZoomsThatAreNotNumbersAreIgnored) {
    mapping.SetZoom(std::nanf(""));
    mapping.SetZoom(INFINITY);
    mapping.SetZoom(0.05f);
    EXPECT_TRUE(mapping.IsFitToWindow());
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 1.5625f);
    EXPECT_TRUE(IsFinite(mapping.GetWindowToImage()));
}

// ZoomPercent rounds to the nearest percent: 156.25 gives 156, 99.9 gives 100.
TEST_F(CViewMappingTest, ZoomIndicatorShowsRoundedPercent) {
    ASSERT_FALSE(host.shownZooms.empty());
    EXPECT_FLOAT_EQ(host.shownZooms.back(), 1.5625f);
    EXPECT_EQ(CViewMapping::ZoomPercent(1.5625f), 156);
    EXPECT_EQ(CViewMapping::ZoomPaneText(1.5625f), L"156%");
    EXPECT_EQ(CViewMapping::ZoomPercent(0.999f), 100);
    EXPECT_EQ(CViewMapping::ZoomPercent(0.53f), 53);
    // Every whole percentage from 10 to 400 reads as itself, however the float lands.
    for (int percent = 10; percent <= 400; ++percent) {
        // Both division and multiplication by 0.01 are tried, since they can land on slightly
        // different floats.
        EXPECT_EQ(CViewMapping::ZoomPercent(static_cast<float>(percent) / 100), percent);
        EXPECT_EQ(CViewMapping::ZoomPercent(static_cast<float>(percent) * 0.01f), percent);
    }
    // Seven Ctrl+wheel steps down from 100 % (0.1 each) are 30 %.
    float zoom = 1.0f;
    for (int step = 0; step < 7; ++step)
        zoom -= 0.1f;
    // Seven float subtractions of 0.1 leave a value near 0.3 with accumulated error, which must
    // still read 30.
    EXPECT_EQ(CViewMapping::ZoomPercent(zoom), 30);
    // Infinity saturates to INT_MAX and NaN reads 0.
    EXPECT_EQ(CViewMapping::ZoomPercent(std::numeric_limits<float>::infinity()), INT_MAX);
    EXPECT_EQ(CViewMapping::ZoomPercent(std::nanf("")), 0);
}

namespace {
// A scroll request code, the thumb position passed with it, and the horizontal position expected
// after it.
struct ScrollCase {
    int request;
    int thumb;
    int expected;
};
} // namespace

class ViewMappingScrollRequests : public testing::TestWithParam<ScrollCase> {};

// Zoom 4 in 1000 x 800: horizontal range [0, 1048], opened at 524.
TEST_P(ViewMappingScrollRequests, MoveAndClampThePosition) {
    const ScrollCase& c = GetParam();
    CFakeMappingHost host;
    CViewMapping mapping(host);
    mapping.InitialUpdate();
    mapping.SetZoom(4);
    // Recomputes the mapping so the bars sit at the middle of their zoom 4 ranges before any
    // request.
    mapping.UpdateMapping();
    ASSERT_EQ(host.Horizontal().position, 524);
    const int invalidations = host.invalidations;
    mapping.OnScroll(true, c.request, c.thumb);
    EXPECT_EQ(host.Horizontal().position, c.expected);
    EXPECT_FLOAT_EQ(mapping.GetScrollX(), static_cast<float>(c.expected));
    // A repaint happens only when the position actually moves.
    EXPECT_EQ(host.invalidations, invalidations + (c.expected != 524 ? 1 : 0));
    RectF picture = mapping.GetImageBounds();
    mapping.ImageToWindowRect(picture);
    EXPECT_NEAR(picture.left, -c.expected, 1e-3f);
    // A horizontal request leaves the vertical position at its opening 624.
    EXPECT_EQ(host.Vertical().position, 624);
}

namespace {
// Maps request values 0 to 8 to names in this order; any other value, such as 99, is named
// "Unknown".
std::string ScrollCaseName(const testing::TestParamInfo<ScrollCase>& info) {
    static const char* const requests[] = {"LineUp",     "LineDown", "PageUp", "PageDown", "ThumbPosition",
                                           "ThumbTrack", "Top",      "Bottom", "End"};
    const ScrollCase& c = info.param;
    const std::string request = c.request >= 0 && c.request < 9 ? requests[c.request] : "Unknown";
    return CaseName(info.index, request + " " + std::to_string(c.thumb));
}
} // namespace

// From 524: a line moves 10 (514, 534), a page 100 (424, 624), thumb requests jump to the thumb
// and clamp (5000 to 1048, -20 to 0), top and bottom go to the ends, and End or an unknown code
// leave 524.
INSTANTIATE_TEST_SUITE_P(
    ViewMapping, ViewMappingScrollRequests,
    testing::Values(ScrollCase{SCROLL_LINE_UP, 0, 514}, ScrollCase{SCROLL_LINE_DOWN, 0, 534},
                    ScrollCase{SCROLL_PAGE_UP, 0, 424}, ScrollCase{SCROLL_PAGE_DOWN, 0, 624},
                    ScrollCase{SCROLL_THUMB_POSITION, 700, 700}, ScrollCase{SCROLL_THUMB_TRACK, 5000, 1048},
                    ScrollCase{SCROLL_THUMB_TRACK, -20, 0}, ScrollCase{SCROLL_TOP, 0, 0},
                    ScrollCase{SCROLL_BOTTOM, 0, 1048}, ScrollCase{SCROLL_END, 700, 524},
                    ScrollCase{99, 700, 524}),
    ScrollCaseName);

// At the range end a line right clamps to the same position: no repaint and no ScrollWindow.
TEST_F(CViewMappingTest, LineRightAtTheEndChangesNothing) {
    mapping.SetZoom(4);
    mapping.ScrollHorzTo(1048);
    const int invalidations = host.invalidations;
    const size_t scrolls = host.scrolls.size();
    mapping.OnScroll(true, SCROLL_LINE_DOWN, 0);
    EXPECT_EQ(host.Horizontal().position, 1048);
    EXPECT_EQ(host.invalidations, invalidations);
    EXPECT_EQ(host.scrolls.size(), scrolls);
}

// Width 384 gives 384 / 512 = 0.75 against 800 / 512, so the fit is 75 %. Asking for fit while
// fitting does nothing; a fixed 67 sets 0.67; asking for fit again restores 0.75 whatever percent
// is passed.
TEST_F(CViewMappingTest, CustomZoomStartsFromTheFitAndApplies) {
    host.clientWidth = 384; // fit zoom 0.75
    mapping.OnResize();
    EXPECT_EQ(mapping.GetFitPercent(), 75);
    EXPECT_EQ(mapping.GetZoomPercent(), 75);
    const int invalidations = host.invalidations;
    mapping.ApplyCustomZoom(true, 75); // already fitting: nothing
    EXPECT_EQ(host.invalidations, invalidations);
    mapping.ApplyCustomZoom(false, 67);
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 0.67f);
    EXPECT_FALSE(mapping.IsFitToWindow());
    mapping.ApplyCustomZoom(true, 67);
    EXPECT_TRUE(mapping.IsFitToWindow());
    EXPECT_FLOAT_EQ(mapping.GetZoom(), 0.75f);
}

TEST_F(CViewMappingTest, IntegerVariantsTruncateTowardZero) {
    // Fit: window = image * 1.5625 + (100, 0).
    int x = 0, y = 0;
    mapping.ImageToWindowPoint(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 0);
    x = 99; // image -0.64: toward zero gives 0, not -1
    y = 3;  // image 1.92
    mapping.WindowToImagePoint(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    int left = 1, top = 1, right = 3, bottom = 3;
    mapping.ImageToWindowRect(left, top, right, bottom);
    EXPECT_EQ(left, 101);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(right, 104);
    EXPECT_EQ(bottom, 4);
    mapping.WindowToImageRect(left, top, right, bottom);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(right, 2);
    EXPECT_EQ(bottom, 2);
}

// After InitialUpdate in fit mode both bars are hidden, no scroll position is set and the picture
// is centred.
TEST_F(CViewMappingTest, InitialUpdateHidesBarsOfAFittingPicture) {
    EXPECT_FALSE(host.Horizontal().shown);
    EXPECT_FALSE(host.Vertical().shown);
    EXPECT_EQ(host.Horizontal().position, 0);
    ExpectRect(Picture(), 100, 0, 900, 800);
}
