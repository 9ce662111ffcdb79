/*
 * Tests the wxWidgets drawing back-end by drawing annotations, handles and pictures through a
 * CGraphics facade onto a black 200 x 200 memory bitmap, then reading pixels of the result.
 * CCanvas connects a CWxGraphicsImpl to a memory DC and keeps a raw pointer to it for DrawLabel
 * and GetDrawnLabels, while CGraphics owns it. Result detaches the bitmap, so it is read only once
 * drawing is done. Label checks draw the expected text alone at the recorded label box on a second
 * canvas and compare the two images, so they hold whatever font the system supplies. CScaleMapping
 * gives tests a plain scale-and-offset mapping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <dcmtk/dcmimgle/dcmimage.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "CaseName.h"
#include "TestFolder.h"
#include "annotation/MAngleObject.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "imaging/Graphics.h"
#include "picture/Picture.h"
#include "util/LengthFormat.h"
#include "util/Utf8.h"
#include "view/CoordsMapping.h"
#include "view/WxGraphicsImpl.h"

namespace {

const wxColour kLine(255, 255, 0); // default annot_color, yellow
const wxColour kHandle(255, 0, 0); // default annot_handle_color, red

// window = image * scale + offset
class CScaleMapping : public ICoordsMapping {
public:
    // Only the image-to-window direction is implemented; the reverse conversions leave their
    // argument unchanged. With scale 2 and offset (20, 15), image (10, 30) maps to window (40,
    // 75).
    CScaleMapping(float scale, Point offset) : scale(scale), offset(offset) {}
    void ImageToWindowPoint(Point& p) override { p = Point{p.x * scale + offset.x, p.y * scale + offset.y}; }
    void ImageToWindowRect(RectF& r) override {
        r = RectF{r.left * scale + offset.x, r.top * scale + offset.y, r.right * scale + offset.x,
                  r.bottom * scale + offset.y};
    }
    void WindowToImageRect(RectF&) override {}
    void WindowToImagePoint(Point&) override {}

private:
    float scale;
    Point offset;
};

// Labels in centimetres, as if the settings said so.
class CCentimetreGraphicsImpl : public CWxGraphicsImpl {
protected:
    // Fixes the label unit so a test can compare centimetre text with millimetre text on the same
    // line.
    int GetLabelUnit() const override { return UNIT_CENTIMETER; }
};

// A black 200 x 200 picture to draw on through a facade over `impl`.
class CCanvas {
public:
    // The raw pointer is taken before the unique_ptr is moved into CGraphics, since the unique_ptr
    // is empty after the move. The impl lives as long as `graphics` holds it. Each canvas needs a
    // back-end of its own.
    explicit CCanvas(std::unique_ptr<CWxGraphicsImpl> backEnd = std::make_unique<CWxGraphicsImpl>())
        : bitmap(200, 200, 24) {
        // The bitmap is declared before the DC, so it is built first and destroyed last, outliving
        // the DC that draws on it.
        dc.SelectObject(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        impl = backEnd.get();
        impl->SetDC(&dc);
        graphics = std::make_shared<CGraphics>(std::move(backEnd));
    }

    // What was drawn; the canvas cannot be drawn on afterwards.
    wxImage Result() {
        // Selecting the null bitmap releases ours from the DC so ConvertToImage sees every drawn
        // pixel; later drawing has no target.
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }

    wxBitmap bitmap;
    wxMemoryDC dc;
    CWxGraphicsImpl* impl = nullptr;
    std::shared_ptr<CGraphics> graphics;
};

wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Pixels of the colour inside [x0, x1) x [y0, y1).
int Count(const wxImage& image, const wxColour& colour, int x0 = 0, int y0 = 0, int x1 = 200, int y1 = 200) {
    // Bounds are half-open and default to the whole canvas, so Count(image, kLine) counts every
    // yellow pixel.
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(image, x, y) == colour)
                ++count;
    return count;
}

// Pixels that are not black inside the area.
int Lit(const wxImage& image, int x0 = 0, int y0 = 0, int x1 = 200, int y1 = 200) {
    // The area minus its black pixels: for the full canvas, 40000 minus the black count.
    return (x1 - x0) * (y1 - y0) - Count(image, *wxBLACK, x0, y0, x1, y1);
}

bool SamePixels(const wxImage& a, const wxImage& b) {
    // wxImage stores three bytes (RGB) a pixel with alpha kept apart, so width * height * 3 bytes
    // cover the picture once the sizes match.
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// Updating the measurement after setting the rectangle gives the shape values for its label.
template <class T> std::shared_ptr<T> Shape(const RectF& rect) {
    auto shape = std::make_shared<T>();
    shape->SetRect(rect);
    shape->UpdateMeasurement();
    return shape;
}

} // namespace

namespace {
struct RectCase {
    const char* name;
    float scale;
    // The expected return of DrawRectObject.
    RectF bounds; // image coordinates
    bool drawn;
    int column; // the one-pixel column, -1 when not checked
};
} // namespace

class WxGraphicsRect : public testing::TestWithParam<RectCase> {};

// Mapped widths are 0.9, 0.8, 1, 1 and -1 window pixels. The first two draw nothing; the rest draw
// a single column at x 40, including the one given right to left.
TEST_P(WxGraphicsRect, DegenerateRectanglesDrawNothingAndThinOnesAColumn) {
    const RectCase& c = GetParam();
    CCanvas canvas;
    CScaleMapping mapping(c.scale, Point{0, 0});
    canvas.graphics->SetCoordsMapping(&mapping);
    const auto rect = Shape<CMRectObject>(c.bounds);
    EXPECT_EQ(canvas.graphics->DrawRectObject(*rect), c.drawn);
    const wxImage result = canvas.Result();
    if (!c.drawn) {
        EXPECT_EQ(Lit(result), 0);
        return;
    }
    // The outline is one column wide, from the top edge to the bottom edge, and unfilled besides.
    for (int y = 50; y < 95; ++y) {
        EXPECT_EQ(At(result, c.column, y), kLine) << y;
        EXPECT_NE(At(result, c.column - 1, y), kLine) << y;
        EXPECT_NE(At(result, c.column + 1, y), kLine) << y;
    }
    // Everything off the column is the label alone, drawn beside the rectangle, clear of it:
    // compared with the label drawn by itself, whatever font the system gives it.
    ASSERT_EQ(canvas.impl->GetDrawnLabels().size(), 1u);
    const LabelBox box = canvas.impl->GetDrawnLabels()[0].box;
    EXPECT_GT(box.left, c.column + 3);
    CCanvas label;
    // The label is rebuilt from the shape's own measure, area and basis and drawn alone at the
    // recorded box, so the comparison does not depend on the text's exact wording.
    label.impl->DrawLabel(
        box.left, box.top,
        CGraphicsImpl::ShapeLabel(rect->GetMeasure(), rect->GetArea(), UNIT_MILLIMETER, rect->GetBasis()));
    const wxImage expected = label.Result();
    EXPECT_GT(Lit(expected), 0);
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (x != c.column && At(result, x, y) != At(expected, x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(WxGraphics, WxGraphicsRect,
                         testing::Values(RectCase{"WidthZero", 1, {40, 20, 40.9f, 100}, false, -1},
                                         RectCase{"MappedWidthZero", 2, {20, 10, 20.4f, 50}, false, -1},
                                         RectCase{"WidthOne", 1, {40, 20, 41, 100}, true, 40},
                                         RectCase{"MappedWidthOne", 2, {20, 10, 20.5f, 50}, true, 40},
                                         RectCase{"DrawnRightToLeft", 1, {41, 100, 40, 20}, true, 40}),
                         [](const testing::TestParamInfo<RectCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WxGraphics, RectangleIsAnUnfilledOnePixelOutline) {
    CCanvas canvas;
    const auto rect = Shape<CMRectObject>(RectF{20, 30, 80, 60});
    ASSERT_TRUE(canvas.graphics->DrawRectObject(*rect));
    const wxImage result = canvas.Result();
    // The outline lies on rows 30 and 59 and columns 20 and 79, one pixel inside the right and
    // bottom bounds; rows 29 and 31 next to the top edge stay clear.
    EXPECT_EQ(At(result, 50, 30), kLine);
    EXPECT_EQ(At(result, 20, 45), kLine);
    EXPECT_EQ(At(result, 79, 45), kLine);
    EXPECT_EQ(At(result, 50, 59), kLine);
    EXPECT_NE(At(result, 50, 31), kLine);
    EXPECT_NE(At(result, 50, 29), kLine);
    // Nothing fills the interior, and the label lies outside it.
    EXPECT_EQ(Lit(result, 22, 32, 78, 58), 0);
}

TEST(WxGraphics, RectangleLabelIsPerimeterThenAreaOnTwoLines) {
    CCanvas drawn;
    const auto rect = Shape<CMRectObject>(RectF{10, 10, 40, 30});
    ASSERT_TRUE(drawn.graphics->DrawRectObject(*rect));
    // A 30 x 20 rectangle has perimeter 2 * (30 + 20) = 100 and area 600; no image gives a pixel
    // spacing, so the unit is px.
    const std::wstring text = L"Perim.:100.00 px\nArea:600.00 px\u00B2";
    EXPECT_EQ(
        CGraphicsImpl::ShapeLabel(rect->GetMeasure(), rect->GetArea(), UNIT_MILLIMETER, rect->GetBasis()),
        text);
    // Beside the rectangle (10, 10) to (40, 30), clear of it and of its handles.
    ASSERT_EQ(drawn.impl->GetDrawnLabels().size(), 1u);
    const LabelBox box = drawn.impl->GetDrawnLabels()[0].box;
    EXPECT_FALSE(box.Intersects(LabelBox{7, 7, 37, 27}));
    CCanvas expected;
    expected.impl->DrawLabel(box.left, box.top, text);
    const wxImage result = drawn.Result();
    const wxImage label = expected.Result();
    // Right of the rectangle only the label is drawn.
    EXPECT_TRUE(
        SamePixels(result.GetSubImage(wxRect(44, 0, 156, 200)), label.GetSubImage(wxRect(44, 0, 156, 200))));
    // Two lines: the text reaches further down than one line does.
    CCanvas oneLine;
    oneLine.impl->DrawLabel(box.left, box.top, L"Perim.:100.00 mm");
    const wxImage single = oneLine.Result();
    // Finds the lowest lit row of the two-line label and of a one-line text drawn at the same
    // point; the second line must reach more than four rows further down.
    int lastRow = 0, lastSingleRow = 0;
    for (int y = box.top; y < 200; ++y) {
        if (Lit(label, 0, y, 200, y + 1) > 0)
            lastRow = y;
        if (Lit(single, 0, y, 200, y + 1) > 0)
            lastSingleRow = y;
    }
    EXPECT_GT(lastSingleRow, box.top);
    EXPECT_GT(lastRow, lastSingleRow + 4);
}

namespace {
struct EllipseCase {
    float height;
    bool drawn;
};
} // namespace

class WxGraphicsEllipse : public testing::TestWithParam<EllipseCase> {};

TEST_P(WxGraphicsEllipse, NeedsMoreThanTwoPixelsEachWay) {
    const EllipseCase& c = GetParam();
    CCanvas canvas;
    // Every case is 100 wide; only the height varies, either way, so a negative height tests a box
    // given bottom to top.
    const auto ellipse = Shape<CMEllipseObject>(RectF{20, 50, 120, 50 + c.height});
    EXPECT_EQ(canvas.graphics->DrawEllipseObject(*ellipse), c.drawn);
    const wxImage result = canvas.Result();
    // An outline appears exactly when drawing succeeds, and pixels lit beyond the outline, the
    // label, appear only then too.
    EXPECT_EQ(Count(result, kLine) > 0, c.drawn);
    // The label is what is lit besides the outline.
    EXPECT_EQ(Lit(result) > Count(result, kLine), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(WxGraphics, WxGraphicsEllipse,
                         testing::Values(EllipseCase{2, false}, EllipseCase{-2, false}, EllipseCase{3, true},
                                         EllipseCase{-3, true}, EllipseCase{60, true}),
                         [](const testing::TestParamInfo<EllipseCase>& info) {
                             // A name such as "Height -2 not drawn".
                             return CaseName(info.index, "Height " + std::to_string(int(info.param.height)) +
                                                             (info.param.drawn ? " drawn" : " not drawn"));
                         });

TEST(WxGraphics, EllipseIsInscribedAndUnfilled) {
    CCanvas canvas;
    // The box centres the ellipse at (70, 50): its top touches y 20 near x 70 and its left end x
    // 20 near y 50, while the box's corner at (20, 20) lies outside the curve.
    const auto ellipse = Shape<CMEllipseObject>(RectF{20, 20, 120, 80});
    ASSERT_TRUE(canvas.graphics->DrawEllipseObject(*ellipse));
    const wxImage result = canvas.Result();
    EXPECT_EQ(Lit(result, 40, 35, 100, 65), 0);         // inside
    EXPECT_EQ(Lit(result, 20, 20, 28, 28), 0);          // the box's corner is outside the ellipse
    EXPECT_GT(Count(result, kLine, 65, 18, 75, 23), 0); // top of the ellipse
    EXPECT_GT(Count(result, kLine, 18, 45, 23, 55), 0); // left end
}

TEST(WxGraphics, AngleWithTwoPointsDrawsOneArmAndNoLabel) {
    CCanvas canvas;
    CMAngleObject angle;
    angle.SetFirstEnd(Point{20, 100});
    angle.SetVertex(Point{100, 100});
    angle.UpdateMeasurement();
    EXPECT_TRUE(canvas.graphics->DrawAngleObject(angle));
    const wxImage result = canvas.Result();
    // The arm runs along row 100 from x 20 to the vertex at 100: 80 pixels in [20, 100).
    EXPECT_EQ(Count(result, kLine, 20, 100, 100, 101), 80);
    // The arm is all there is: one pixel high, at most reaching the vertex, no label.
    EXPECT_EQ(Lit(result), Count(result, kLine, 20, 100, 101, 101));
}

TEST(WxGraphics, AngleWithThreePointsDrawsBothArmsAndDegreesAtTheVertex) {
    CCanvas drawn;
    CMAngleObject angle;
    angle.SetFirstEnd(Point{20, 100});
    angle.SetVertex(Point{100, 100});
    angle.SetSecondEnd(Point{100, 20});
    angle.UpdateMeasurement();
    EXPECT_TRUE(drawn.graphics->DrawAngleObject(angle));
    EXPECT_EQ(CGraphicsImpl::AngleLabel(angle.GetAngle()), L"90.00\u00B0");
    const wxImage result = drawn.Result();
    // The arms run left to (20, 100) and up to (100, 20), so (60, 100) and (100, 60) lie on their
    // middles.
    EXPECT_EQ(At(result, 60, 100), kLine);
    EXPECT_EQ(At(result, 100, 60), kLine);
    // Outside the angle (its arms go left and up): below right of the vertex, clear of its handle.
    ASSERT_EQ(drawn.impl->GetDrawnLabels().size(), 1u);
    const LabelBox box = drawn.impl->GetDrawnLabels()[0].box;
    // Past 103 each way keeps the label below and right of the vertex, outside the angle and clear
    // of its handle.
    EXPECT_GT(box.left, 103);
    EXPECT_GT(box.top, 103);
    CCanvas expected;
    expected.impl->DrawLabel(box.left, box.top, L"90.00\u00B0");
    const wxImage label = expected.Result();
    // Below and right of (101, 101) only the label is drawn, so that region must match the label
    // drawn alone.
    EXPECT_GT(Lit(label, 101, 101, 200, 200), 0);
    EXPECT_TRUE(SamePixels(result.GetSubImage(wxRect(101, 101, 99, 99)),
                           label.GetSubImage(wxRect(101, 101, 99, 99))));
}

namespace {
struct UnitCase {
    const char* name;
    bool centimetres;
    const wchar_t* text;
};
} // namespace

class WxGraphicsDistanceLabel : public testing::TestWithParam<UnitCase> {};

// A 12.5 mm line: (20, 20) to (27.5, 30) at one millimetre per pixel.
TEST_P(WxGraphicsDistanceLabel, IsTheLengthInTheUnit) {
    const UnitCase& c = GetParam();
    // A new back-end for every canvas, since each canvas takes ownership of the one it is given.
    auto makeImpl = [&]() -> std::unique_ptr<CWxGraphicsImpl> {
        if (c.centimetres)
            return std::make_unique<CCentimetreGraphicsImpl>();
        return std::make_unique<CWxGraphicsImpl>();
    };
    const RectF segment{20, 20, 27.5f, 30};
    // On an image whose Pixel Spacing gives millimetres; without one the line counts pixels.
    CTestFolder folder;
    CSyntheticImage desc;
    desc.pixelSpacing = "1\\1";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("mm.dcm")));
    CDCMImageObject image(folder.WFile("mm.dcm"));
    ASSERT_TRUE(image.Load(image.GetFilePath()));
    const auto distance = Shape<CMDistanceObject>(segment);
    // The shape is added to the image before its measurement is updated, so the length uses the
    // image's 1 mm spacing rather than pixels.
    image.AddAnnotation(distance);
    distance->UpdateMeasurement();
    ASSERT_FLOAT_EQ(distance->GetMeasure(), 12.5f);
    CCanvas drawn(makeImpl());
    ASSERT_TRUE(drawn.graphics->DrawDistanceObject(*distance));

    // The same line without a label (the calibration line), and the expected label beside it.
    CCanvas expected(makeImpl());
    // The calibration line draws the same segment without a label, so adding the expected text at
    // the recorded box should give the distance drawing exactly.
    ASSERT_TRUE(expected.graphics->DrawCalibrationObject(*Shape<CMCalibrateObject>(segment)));
    ASSERT_EQ(drawn.impl->GetDrawnLabels().size(), 1u);
    const LabelBox box = drawn.impl->GetDrawnLabels()[0].box;
    // Beyond the end point (27, 30), clear of its handle.
    EXPECT_FALSE(box.Intersects(CLabelPlacement::HandleBox(27, 30)));
    EXPECT_FALSE(box.Intersects(CLabelPlacement::HandleBox(20, 20)));
    expected.impl->DrawLabel(box.left, box.top, c.text);
    const wxImage result = drawn.Result();
    // Something besides the line is lit, so a label was drawn.
    EXPECT_GT(Lit(result), Count(result, kLine));
    EXPECT_TRUE(SamePixels(result, expected.Result()));

    // The other unit's text would look different.
    CCanvas other;
    // Drawn straight through the back-end; both canvases are unmapped, so the line lands in the
    // same place as on the other two.
    other.impl->DrawCalibrationObject(*Shape<CMCalibrateObject>(segment));
    other.impl->DrawLabel(box.left, box.top, c.centimetres ? L"12.50 mm" : L"1.25 cm");
    EXPECT_FALSE(SamePixels(result, other.Result()));
}

INSTANTIATE_TEST_SUITE_P(WxGraphics, WxGraphicsDistanceLabel,
                         testing::Values(UnitCase{"Millimetres", false, L"12.50 mm"},
                                         UnitCase{"Centimetres", true, L"1.25 cm"}),
                         [](const testing::TestParamInfo<UnitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WxGraphics, CalibrationLineHasNoLabel) {
    CCanvas canvas;
    EXPECT_TRUE(canvas.graphics->DrawCalibrationObject(*Shape<CMCalibrateObject>(RectF{10, 50, 150, 50})));
    const wxImage result = canvas.Result();
    // 140 pixels, or 141 where the device draws the end point too; nothing else.
    const int line = Count(result, kLine, 10, 50, 151, 51);
    EXPECT_GE(line, 140);
    EXPECT_LE(line, 141);
    EXPECT_EQ(Lit(result), line);
}

namespace {
struct MappingCase {
    const char* name;
    bool mapped;
    int lineY;
    int lineStart;
    int lineEnd;
};
} // namespace

class WxGraphicsMapping : public testing::TestWithParam<MappingCase> {};

// A line from (10, 30) to (60, 30) in image coordinates, with and without the view's mapping
// (x2 and moved by (20, 15)).
TEST_P(WxGraphicsMapping, AnnotationsLandWhereTheMappingPutsThem) {
    const MappingCase& c = GetParam();
    CCanvas canvas;
    // Scale 2 and offset (20, 15): x 10 and 60 map to 40 and 140, and y 30 maps to 75, which are
    // the values of the "Mapped" case.
    CScaleMapping mapping(2, Point{20, 15});
    if (c.mapped)
        canvas.graphics->SetCoordsMapping(&mapping);
    EXPECT_TRUE(canvas.graphics->DrawCalibrationObject(*Shape<CMCalibrateObject>(RectF{10, 30, 60, 30})));
    canvas.graphics->DrawHandles({Point{10, 30}});
    const wxImage result = canvas.Result();
    // The row holds the line's length in pixels, or one more when the end point is drawn.
    EXPECT_GE(Count(result, kLine, 0, c.lineY, 200, c.lineY + 1), c.lineEnd - c.lineStart);
    EXPECT_LE(Count(result, kLine, 0, c.lineY, 200, c.lineY + 1), c.lineEnd - c.lineStart + 1);
    // Nothing yellow left of the start or beyond the pixel after the end.
    EXPECT_EQ(Count(result, kLine, 0, 0, c.lineStart, 200), 0);
    EXPECT_EQ(Count(result, kLine, c.lineEnd + 1, 0, 200, 200), 0);
    // Ten pixels in, the line is exactly one row thick.
    EXPECT_EQ(At(result, c.lineStart + 10, c.lineY), kLine);
    EXPECT_NE(At(result, c.lineStart + 10, c.lineY - 1), kLine);
    EXPECT_NE(At(result, c.lineStart + 10, c.lineY + 1), kLine);
    // The handle circles the line's first point.
    EXPECT_GT(Count(result, kHandle, c.lineStart - 4, c.lineY - 4, c.lineStart + 4, c.lineY + 4), 0);
}

INSTANTIATE_TEST_SUITE_P(WxGraphics, WxGraphicsMapping,
                         testing::Values(MappingCase{"NoMapping", false, 30, 10, 60},
                                         MappingCase{"Mapped", true, 75, 40, 140}),
                         [](const testing::TestParamInfo<MappingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WxGraphics, HandlesAreUnfilledSixPixelCircles) {
    CCanvas canvas;
    EXPECT_TRUE(canvas.graphics->DrawHandles({Point{50, 50}, Point{120.7f, 80.2f}}));
    const wxImage result = canvas.Result();
    // The second handle is checked around whole pixel (120, 80) with margins that allow either
    // rounding of (120.7, 80.2).
    for (const auto& centre : {std::make_pair(50, 50), std::make_pair(120, 80)}) {
        const int x = centre.first, y = centre.second;
        // More than eight red pixels within three of the centre, none in the centre's 2 x 2, and
        // none from four pixels out: a hollow ring of about radius three.
        EXPECT_GT(Count(result, kHandle, x - 3, y - 3, x + 3, y + 3), 8);
        EXPECT_EQ(Lit(result, x - 1, y - 1, x + 1, y + 1), 0) << "filled";
        EXPECT_EQ(Lit(result, x - 10, y - 10, x + 10, y - 4), 0) << "too large";
        EXPECT_EQ(Lit(result, x + 4, y - 10, x + 10, y + 10), 0) << "too large";
    }
}

namespace {
// Four quadrants: red, green / blue, white.
std::shared_ptr<CPicture> Quadrants(int size) {
    // Quadrants split at size / 2: for size 8, columns and rows 4 to 7 form the right and bottom
    // halves.
    auto picture = std::make_shared<CPicture>(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool right = x >= size / 2, bottom = y >= size / 2;
            const wxColour colour = !bottom ? (right ? *wxGREEN : *wxRED) : (right ? *wxWHITE : *wxBLUE);
            picture->SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
        }
    }
    return picture;
}

// Allows each channel to differ by up to 8, for smoothing when the picture is stretched.
bool Near(const wxColour& a, const wxColour& b, int tolerance = 8) {
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}
} // namespace

TEST(WxGraphics, BitmapIsStretchedIntoTheMappedTarget) {
    CCanvas canvas;
    CScaleMapping mapping(2, Point{20, 30});
    canvas.graphics->SetCoordsMapping(&mapping);
    // Image (0, 0)-(40, 40) lands at window (20, 30)-(100, 110).
    EXPECT_TRUE(canvas.graphics->DrawBitmap(Quadrants(8), CBounds{0, 0, 40, 40}));
    const wxImage result = canvas.Result();
    // Each sample sits near the middle of one quadrant's 40 x 40 window area.
    EXPECT_TRUE(Near(At(result, 35, 45), *wxRED));
    EXPECT_TRUE(Near(At(result, 85, 45), *wxGREEN));
    EXPECT_TRUE(Near(At(result, 35, 95), *wxBLUE));
    EXPECT_TRUE(Near(At(result, 85, 95), *wxWHITE));
    // The four strips above, left of, right of and below the target stay black.
    EXPECT_EQ(Lit(result, 0, 0, 200, 30), 0);
    EXPECT_EQ(Lit(result, 0, 0, 20, 200), 0);
    EXPECT_EQ(Lit(result, 100, 0, 200, 200), 0);
    EXPECT_EQ(Lit(result, 0, 110, 200, 200), 0);
}

// Window pixels either side of a quadrant border at x = `border`, k pixels away, show mirrored
// mixtures of red and green when the picture is registered with its coordinates.
void ExpectSymmetricBorder(const wxImage& result, int border, int y, int maxDistance) {
    // Pixel border - 1 - k is compared with pixel border + k: the red of one must equal the green
    // of the other within 2, and the left side must stay redder than green.
    for (int k = 0; k < maxDistance; ++k) {
        const wxColour before = At(result, border - 1 - k, y);
        const wxColour after = At(result, border + k, y);
        EXPECT_NEAR(before.Red(), after.Green(), 2) << k;
        EXPECT_NEAR(before.Green(), after.Red(), 2) << k;
        EXPECT_GT(before.Red(), before.Green()) << k;
    }
}

TEST(WxGraphics, EnlargedPicturesStayRegistered) {
    CCanvas canvas;
    CScaleMapping mapping(2, Point{20, 30});
    canvas.graphics->SetCoordsMapping(&mapping);
    // 8 pixels over window (20, 30)-(100, 110): ten window pixels a source pixel, border at 60.
    EXPECT_TRUE(canvas.graphics->DrawBitmap(Quadrants(8), CBounds{0, 0, 40, 40}));
    // The quadrant border lies at source column 4, that is 20 + 4 * 10 = 60, and row 45 is in the
    // top half.
    ExpectSymmetricBorder(canvas.Result(), 60, 45, 15);
}

TEST(WxGraphics, HugeTargetsDrawTheVisiblePart) {
    CCanvas canvas;
    // 64 pixels stretched to 6400: the canvas shows 200 x 200 around the picture's centre, where
    // source pixels 31 and 32 cover window 0-100 and 100-200.
    EXPECT_TRUE(canvas.graphics->DrawBitmap(Quadrants(64), CBounds{-3100, -3100, 3300, 3300}));
    const wxImage result = canvas.Result();
    EXPECT_TRUE(Near(At(result, 0, 0), *wxRED));
    EXPECT_TRUE(Near(At(result, 50, 50), *wxRED));
    EXPECT_TRUE(Near(At(result, 150, 50), *wxGREEN));
    EXPECT_TRUE(Near(At(result, 50, 150), *wxBLUE));
    EXPECT_TRUE(Near(At(result, 150, 150), *wxWHITE));
    EXPECT_TRUE(Near(At(result, 199, 199), *wxWHITE));
    ExpectSymmetricBorder(result, 100, 20, 60);
}

TEST(WxGraphics, DicomFrameIsDrawnThroughTheImageObject) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 16;
    desc.columns = 16;
    desc.bitsAllocated = 8;
    desc.windowCenter = "128";
    desc.windowWidth = "256";
    // Columns 0 to 7 are 0 and columns 8 to 15 are 255; a centre of 128 and width of 256 show them
    // as black and white.
    desc.pixel = [](unsigned, unsigned x, unsigned, unsigned) { return x < 8 ? 0 : 255; };
    const std::string path = folder.File("half.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    ASSERT_TRUE(image->Load(image->GetFilePath()));

    CCanvas canvas;
    CScaleMapping mapping(4, Point{10, 20});
    canvas.graphics->SetCoordsMapping(&mapping);
    image->Draw(canvas.graphics); // bounds (0, 0, 16, 16) -> window (10, 20)-(74, 84)
    const wxImage result = canvas.Result();
    // At scale 4 from x 10, window x 20 is source column 2.5 (black) and x 60 is 12.5 (white);
    // (72, 82) still lies within the last source pixel.
    EXPECT_TRUE(Near(At(result, 20, 50), *wxBLACK));
    EXPECT_TRUE(Near(At(result, 60, 50), *wxWHITE));
    EXPECT_TRUE(Near(At(result, 72, 82), *wxWHITE));
    // Nothing right of column 74 or below row 84, the mapped picture's edges.
    EXPECT_EQ(Lit(result, 75, 0, 200, 200), 0);
    EXPECT_EQ(Lit(result, 0, 85, 200, 200), 0);
}

TEST(WxGraphics, MissingFramesAndTargetsDrawNothing) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 8;
    desc.columns = 8;
    const std::string path = folder.File("small.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    auto dicom = std::make_shared<DicomImage>(path.c_str());
    ASSERT_EQ(dicom->getStatus(), EIS_Normal);

    CCanvas canvas;
    // Frame 5 of a single-frame file, a null image, a null picture and an empty picture each
    // return false and leave the canvas black.
    EXPECT_FALSE(canvas.graphics->DrawDicomImage(dicom, 5, CBounds{0, 0, 100, 100}));
    EXPECT_FALSE(canvas.graphics->DrawDicomImage(nullptr, 0, CBounds{0, 0, 100, 100}));
    EXPECT_FALSE(canvas.graphics->DrawBitmap(nullptr, CBounds{0, 0, 100, 100}));
    EXPECT_FALSE(canvas.graphics->DrawBitmap(std::make_shared<CPicture>(), CBounds{0, 0, 100, 100}));
    EXPECT_EQ(Lit(canvas.Result()), 0);

    // A back-end without a device context draws nowhere.
    CGraphics detached(std::make_unique<CWxGraphicsImpl>());
    EXPECT_FALSE(detached.DrawDicomImage(dicom, 0, CBounds{0, 0, 100, 100}));
    EXPECT_FALSE(detached.DrawRectObject(*Shape<CMRectObject>(RectF{0, 0, 50, 50})));
    EXPECT_FALSE(detached.DrawHandles({Point{1, 1}}));
}
