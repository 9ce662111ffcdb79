/*
 * Loads synthetic DICOM images, applies resize, quarter turns, flips and restore, and checks the
 * length and area that annotations report. The expected order of preference is Pixel Spacing, then
 * Imager Pixel Spacing labelled as detector, then plain pixels. It also checks that a saved file
 * carries spacing and size rescaled to its new pixel grid, so it measures the same when reopened.
 * Finally, annotations must stay on the image content through every change of orientation, and a
 * resize to zero must be ignored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "AnnotationTestSupport.h"
#include "TestFolder.h"
#include "annotation/MAngleObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"

namespace {

// Writes the description to a file and loads it. Returns null if either step fails, so callers
// assert on the pointer.
std::shared_ptr<CDCMImageObject> MakeImage(const CTestFolder& folder, CSyntheticImage desc,
                                           const std::string& name = "image.dcm") {
    const std::string path = folder.File(name);
    if (!WriteSyntheticImage(desc, path))
        return nullptr;
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    return image->Load(image->GetFilePath()) ? image : nullptr;
}

CSyntheticImage Spaced(const std::string& pixelSpacing, const std::string& imagerSpacing = "",
                       unsigned columns = 64, unsigned rows = 64) {
    CSyntheticImage desc;
    desc.pixelSpacing = pixelSpacing;
    desc.imagerPixelSpacing = imagerSpacing;
    desc.columns = columns;
    desc.rows = rows;
    return desc;
}

using Operation = std::function<void(CDCMImageObject&)>;

Operation ResizeTo(unsigned width, unsigned height) {
    return [=](CDCMImageObject& image) { image.Resize(width, height); };
}
Operation Turn(bool left) {
    // A fatal assertion here ends only this lambda; the failure is still recorded against the
    // test.
    return [=](CDCMImageObject& image) { ASSERT_TRUE(image.Rotate90(left)); };
}

} // namespace

// Each case: an image, the geometry operations applied, then a distance drawn on the picture as
// it is now and a 10 x 10 pixel rectangle; their values and labels.
TEST(MeasureScale, FollowsTheImageGeometryWithTheRightUnit) {
    // Turned right, a 64 x 32 image becomes 32 x 64 with 1 mm across and 0.5 mm down. Resizing
    // that to 64 x 128 halves both spacings, so 64 pixels are 32 mm and the rect is 5 * 2.5 = 12.5
    // mm². Without spacing, lengths count stored pixels: 128 displayed pixels after doubling are
    // 64 px, and the rect is 25 px². Imager Pixel Spacing alone gives 40 * 0.1 = 4 mm, labelled
    // detector. A zero, negative or single spacing value is ignored.
    struct Case {
        const char* what;
        CSyntheticImage desc;
        std::vector<Operation> operations;
        Point from, to;
        const wchar_t* length;
        const wchar_t* area;
    };
    // 64 pixels at 0.3125 mm make 20 mm, and the 10 x 10 rect is 3.125² = 9.77 mm². A resize
    // changes the spacing in inverse proportion. At 128 wide each pixel is 0.15625 mm, so the rect
    // is 2.44 mm². A 128 x 32 resize gives 0.15625 mm across and 0.625 mm down, so the diagonal is
    // 20 mm each way, 28.28 mm. Pixel Spacing lists the row spacing first: with 1.0\0.5, 40
    // columns are 20 mm, and after one quarter turn the 1 mm steps run across, giving 40 mm.
    const Case cases[] = {
        {"64 x 64 at 0.3125 mm, full width",
         Spaced("0.3125\\0.3125"),
         {},
         {0, 10},
         {64, 10},
         L"20.00 mm",
         L"9.77 mm\u00B2"},
        {"resized up to 128 x 128: full width still 20 mm",
         Spaced("0.3125\\0.3125"),
         {ResizeTo(128, 128)},
         {0, 10},
         {128, 10},
         L"20.00 mm",
         L"2.44 mm\u00B2"},
        {"resized down to 32 x 32",
         Spaced("0.3125\\0.3125"),
         {ResizeTo(32, 32)},
         {0, 10},
         {32, 10},
         L"20.00 mm",
         L"39.06 mm\u00B2"},
        {"resized to 128 x 32: each axis scales alone",
         Spaced("0.3125\\0.3125"),
         {ResizeTo(128, 32)},
         {0, 0},
         {128, 32},
         L"28.28 mm",
         L"9.77 mm\u00B2"},
        {"rows 1 mm, columns 0.5 mm: 40 pixels across",
         Spaced("1.0\\0.5"),
         {},
         {0, 10},
         {40, 10},
         L"20.00 mm",
         L"50.00 mm\u00B2"},
        {"the same after Rotate 90 Right",
         Spaced("1.0\\0.5"),
         {Turn(false)},
         {0, 10},
         {40, 10},
         L"40.00 mm",
         L"50.00 mm\u00B2"},
        {"the same after Rotate 90 Left",
         Spaced("1.0\\0.5"),
         {Turn(true)},
         {0, 10},
         {40, 10},
         L"40.00 mm",
         L"50.00 mm\u00B2"},
        {"two quarter turns are none",
         Spaced("1.0\\0.5"),
         {Turn(true), Turn(true)},
         {0, 10},
         {40, 10},
         L"20.00 mm",
         L"50.00 mm\u00B2"},
        {"turned, then resized along the new axes",
         Spaced("1.0\\0.5", "", 64, 32),
         {Turn(false), ResizeTo(64, 128)},
         {0, 10},
         {64, 10},
         L"32.00 mm",
         L"12.50 mm\u00B2"},
        {"no Pixel Spacing: pixels", Spaced(""), {}, {0, 10}, {40, 10}, L"40.00 px", L"100.00 px\u00B2"},
        {"no spacing, resized: the stored pixels count",
         Spaced(""),
         {ResizeTo(128, 128)},
         {0, 10},
         {128, 10},
         L"64.00 px",
         L"25.00 px\u00B2"},
        {"only Imager Pixel Spacing: at the detector",
         Spaced("", "0.2\\0.1"),
         {},
         {0, 10},
         {40, 10},
         L"4.00 mm (detector)",
         L"2.00 mm\u00B2 (detector)"},
        {"Pixel Spacing wins over Imager Pixel Spacing",
         Spaced("0.5\\0.5", "0.2\\0.2"),
         {},
         {0, 10},
         {40, 10},
         L"20.00 mm",
         L"25.00 mm\u00B2"},
        {"a zero spacing is no spacing",
         Spaced("0\\0"),
         {},
         {0, 10},
         {40, 10},
         L"40.00 px",
         L"100.00 px\u00B2"},
        {"a negative spacing is no spacing",
         Spaced("-1\\1", "0.5\\0.5"),
         {},
         {0, 10},
         {40, 10},
         L"20.00 mm (detector)",
         L"25.00 mm\u00B2 (detector)"},
        {"a single value is no spacing",
         Spaced("0.5"),
         {},
         {0, 10},
         {40, 10},
         L"40.00 px",
         L"100.00 px\u00B2"},
    };
    for (const Case& c : cases) {
        CTestFolder folder;
        auto image = MakeImage(folder, c.desc);
        ASSERT_TRUE(image) << c.what;
        for (const auto& operation : c.operations)
            operation(*image);
        // The distance runs between the case's two points on the picture as displayed. The rect
        // always spans 10 x 10 displayed pixels from (1, 1).
        auto distance = std::make_shared<CMDistanceObject>();
        image->AddAnnotation(distance);
        DrawByMouse(*distance, c.from, {c.to});
        auto rect = std::make_shared<CMRectObject>();
        image->AddAnnotation(rect);
        DrawByMouse(*rect, {1, 1}, {{11, 11}});
        // FormatLength and CGraphicsImpl::LengthLabel must give the same text, so the two labels
        // cannot drift apart.
        EXPECT_EQ(FormatLength(distance->GetMeasure(), UNIT_MILLIMETER, distance->GetBasis()), c.length)
            << c.what;
        EXPECT_EQ(FormatArea(rect->GetArea(), UNIT_MILLIMETER, rect->GetBasis()), c.area) << c.what;
        EXPECT_EQ(CGraphicsImpl::LengthLabel(distance->GetMeasure(), UNIT_MILLIMETER, distance->GetBasis()),
                  c.length)
            << c.what;
    }
}

TEST(MeasureScale, SavedAndFilteredFilesCarryTheMatchingSpacing) {
    struct Case {
        const char* what;
        CSyntheticImage desc;
        std::vector<Operation> operations;
        bool filter;
        const char* pixelSpacing; // written, "" for none
        const char* imagerSpacing;
        unsigned short columns, rows;
    };
    // A 64 to 128 resize halves 0.3125 to 0.15625. A 32-column, 16-row resize quadruples the row
    // spacing to 1.25 and doubles the column spacing to 0.625. A quarter turn of 64 x 32 swaps the
    // values to 0.5\1 at 32 x 64. Imager Pixel Spacing standing alone is rescaled the same way,
    // 0.2 to 0.4.
    const Case cases[] = {
        {"resized up",
         Spaced("0.3125\\0.3125"),
         {ResizeTo(128, 128)},
         false,
         "0.15625\\0.15625",
         "",
         128,
         128},
        {"resized down, then filtered",
         Spaced("0.3125\\0.3125"),
         {ResizeTo(32, 16)},
         true,
         "1.25\\0.625",
         "",
         32,
         16},
        {"turned", Spaced("1\\0.5", "", 64, 32), {Turn(false)}, false, "0.5\\1", "", 32, 64},
        {"turned and filtered", Spaced("1\\0.5", "", 64, 32), {Turn(true)}, true, "0.5\\1", "", 32, 64},
        {"imager spacing only", Spaced("", "0.2\\0.2"), {ResizeTo(32, 32)}, false, "", "0.4\\0.4", 32, 32},
        {"no spacing", Spaced(""), {ResizeTo(32, 32)}, false, "", "", 32, 32},
    };
    for (const Case& c : cases) {
        CTestFolder folder;
        auto image = MakeImage(folder, c.desc);
        ASSERT_TRUE(image) << c.what;
        for (const auto& operation : c.operations)
            operation(*image);
        // Smooth runs after the geometry changes, and the written spacing must still match the
        // rescaled scale afterwards.
        if (c.filter)
            image->Smooth(1.0f);
        // The scale is taken before saving, to compare with what the reopened file reports.
        const MeasureScale before = image->GetMeasureScale();
        const std::string output = folder.File("saved.dcm");
        ASSERT_TRUE(image->Save(Utf8ToWide(output))) << c.what;

        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(output.c_str()).good()) << c.what;
        DcmDataset* dataset = file.getDataset();
        OFString text;
        // A missing attribute reads as "", which is the expected value for none.
        EXPECT_EQ(dataset->findAndGetOFStringArray(DCM_PixelSpacing, text).good() ? text.c_str() : "",
                  std::string(c.pixelSpacing))
            << c.what;
        EXPECT_EQ(dataset->findAndGetOFStringArray(DCM_ImagerPixelSpacing, text).good() ? text.c_str() : "",
                  std::string(c.imagerSpacing))
            << c.what;
        // Zero-initialised so that a missing attribute fails the size check instead of passing by
        // chance.
        Uint16 columns = 0, rows = 0;
        dataset->findAndGetUint16(DCM_Columns, columns);
        dataset->findAndGetUint16(DCM_Rows, rows);
        EXPECT_EQ(columns, c.columns) << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;

        // Opened again, the file measures as the picture did before it was saved (in millimetres;
        // pixels count the stored pixels, which the saved file has anew).
        auto reopened = std::make_shared<CDCMImageObject>(Utf8ToWide(output));
        ASSERT_TRUE(reopened->Load(reopened->GetFilePath())) << c.what;
        const MeasureScale after = reopened->GetMeasureScale();
        EXPECT_EQ(after.basis, before.basis) << c.what;
        if (before.basis != LengthBasis::Pixels) {
            EXPECT_FLOAT_EQ(after.x, before.x) << c.what;
            EXPECT_FLOAT_EQ(after.y, before.y) << c.what;
        }
    }
}

// A 64 x 48 picture, not square, so that width and height cannot be mixed up unnoticed, with one
// bright pixel; the annotations must stay on it through every change of orientation.
TEST(MeasureScale, AnnotationsFollowFlipsTurnsAndRestore) {
    CTestFolder folder;
    // Columns are 0.5 mm apart and rows 1 mm, so horizontal and vertical lengths differ and a
    // swapped axis would change the measures.
    CSyntheticImage desc = Spaced("1.0\\0.5", "", 64, 48);
    desc.bitsAllocated = 8;
    // The test relies on this window showing the lone 255 pixel above 128 and the zeros below it.
    desc.windowCenter = "128";
    desc.windowWidth = "256";
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) { return x == 10 && y == 5 ? 255 : 0; };
    auto image = MakeImage(folder, desc);
    ASSERT_TRUE(image);

    auto distance = std::make_shared<CMDistanceObject>();
    image->AddAnnotation(distance);
    // Both the distance and the angle start at (10.5, 5.5), the centre of the bright pixel (10,
    // 5).
    DrawByMouse(*distance, {10.5f, 5.5f}, {{30.5f, 25.5f}});
    auto rect = std::make_shared<CMRectObject>();
    image->AddAnnotation(rect);
    DrawByMouse(*rect, {10, 5}, {{20, 25}});
    auto ellipse = std::make_shared<CMEllipseObject>();
    image->AddAnnotation(ellipse);
    DrawByMouse(*ellipse, {10, 5}, {{20, 25}});
    auto angle = std::make_shared<CMAngleObject>();
    angle->SetFirstEnd({10.5f, 5.5f});
    angle->SetVertex({30, 5.5f});
    angle->SetSecondEnd({30, 40});
    image->AddAnnotation(angle);
    // The baseline measures are read after ResetAnnotationMeasures, and every later step is
    // compared against them.
    image->ResetAnnotationMeasures();
    const float length = distance->GetMeasure();
    const float perimeter = rect->GetMeasure();
    const float area = rect->GetArea();
    const float ellipseArea = ellipse->GetArea();
    const float degrees = angle->GetAngle();

    // The bright pixel in the picture as displayed, and the distance's first end must agree.
    auto brightPixel = [&]() {
        // Scans the displayed pixels row by row and returns the centre of the first one above 128.
        // Returns (-1, -1) when none is found, which then fails every position check.
        const CDisplayPixels pixels = image->CreateFilterSource();
        for (int y = 0; y < pixels.rows; ++y)
            for (int x = 0; x < pixels.columns; ++x)
                if (pixels.At(y, x) > 128)
                    return Point{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        return Point{-1, -1};
    };
    auto expectUnchanged = [&](const char* what, bool onePixel = true) {
        const RectF r = distance->GetRect();
        // A resize blurs the single pixel away, so it is only looked for without one.
        const Point bright = onePixel ? brightPixel() : Point{r.left, r.top};
        EXPECT_NEAR(r.left, bright.x, 1e-3) << what;
        EXPECT_NEAR(r.top, bright.y, 1e-3) << what;
        EXPECT_NEAR(angle->GetFirstEnd()->x, bright.x, 1e-3) << what;
        EXPECT_NEAR(angle->GetFirstEnd()->y, bright.y, 1e-3) << what;
        EXPECT_NEAR(distance->GetMeasure(), length, 1e-3) << what;
        EXPECT_NEAR(rect->GetMeasure(), perimeter, 1e-3) << what;
        EXPECT_NEAR(rect->GetArea(), area, 1e-3) << what;
        EXPECT_NEAR(ellipse->GetArea(), ellipseArea, 1e-2) << what;
        EXPECT_NEAR(angle->GetAngle(), degrees, 1e-3) << what;
    };
    expectUnchanged("as loaded");
    // Each step changes the orientation. Positions must follow the bright pixel, while lengths,
    // areas and the angle stay as first measured.
    ASSERT_TRUE(image->Flip(true));
    expectUnchanged("flipped horizontally");
    ASSERT_TRUE(image->Rotate90(false));
    expectUnchanged("then turned right");
    ASSERT_TRUE(image->Flip(false));
    expectUnchanged("then flipped vertically");
    ASSERT_TRUE(image->Rotate90(true));
    ASSERT_TRUE(image->Rotate90(true));
    expectUnchanged("then turned left twice");
    image->Resize(100, 30);
    expectUnchanged("then resized", false);
    // Restore is expected to bring back the loaded geometry, size included. The bright pixel is
    // looked for again, and the ends must return to their drawn coordinates.
    ASSERT_TRUE(image->RestoreOrientation());
    expectUnchanged("restored");
    EXPECT_NEAR(distance->GetRect().left, 10.5f, 1e-4);
    EXPECT_NEAR(distance->GetRect().top, 5.5f, 1e-4);
    EXPECT_NEAR(distance->GetRect().right, 30.5f, 1e-4);
    EXPECT_NEAR(distance->GetRect().bottom, 25.5f, 1e-4);
    EXPECT_NEAR(angle->GetSecondEnd()->y, 40, 1e-4);
}

TEST(MeasureScale, ImageSizeRefusesAnEmptyPicture) {
    CTestFolder folder;
    auto image = MakeImage(folder, Spaced("0.5\\0.5"));
    ASSERT_TRUE(image);
    // A zero width, zero height or both must leave the width, the bounds and the 0.5 mm scale as
    // they were.
    const std::pair<unsigned, unsigned> sizes[] = {{0, 64}, {64, 0}, {0, 0}};
    for (const auto& size : sizes) {
        image->Resize(size.first, size.second);
        EXPECT_EQ(image->GetWidth(), 64);
        EXPECT_EQ(image->GetBounds().Width(), 64);
        EXPECT_EQ(image->GetBounds().Height(), 64);
        EXPECT_FLOAT_EQ(image->GetMeasureScale().x, 0.5f);
    }
}
