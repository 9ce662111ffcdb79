/*
 * Checks that modality values read back from pixel buffers and loaded DICOM images are right, and
 * that region statistics, labels and probe texts built from them are right too. Statistics from
 * CModalityPixels::Measure are compared with a brute-force count over pixel centres, and with
 * figures worked out by hand. Image tests go through the same steps: WriteSyntheticImage writes a
 * file into a CTestFolder, LoadImage reads it, a flip, turn, resize, filter or frame change is
 * applied, and GetModalityPixels is read. Each value read is then compared with the function that
 * produced the stored pixel. Annotations and the probe are tied to a loaded image and follow its
 * current frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "TestFolder.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ModalityPixels.h"
#include "util/Utf8.h"
#include "view/PixelProbe.h"

namespace {

// Statistics of the values f(c, r) of a width x height image over the pixels whose centres a
// membership rule accepts, computed the plain way.
RegionStatistics Reference(int width, int height, const std::function<double(int, int)>& f,
                           const std::function<bool(double, double)>& inside) {
    // The first accepted pixel is found by count still being zero, so this relies on a
    // default-built RegionStatistics starting with a count of zero.
    RegionStatistics s;
    double sum = 0, squares = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // A pixel belongs to a shape only by its centre: pixel (2, 3) is tested at (2.5, 3.5).
            if (!inside(c + 0.5, r + 0.5))
                continue;
            const double v = f(c, r);
            // The first value seeds min and max, so neither depends on the defaults of the struct.
            if (s.count == 0)
                s.min = s.max = v;
            s.min = std::min(s.min, v);
            s.max = std::max(s.max, v);
            sum += v;
            squares += v * v;
            ++s.count;
        }
    if (s.count) {
        s.mean = sum / s.count;
        // This is the population SD, E[v²] − mean². Rounding can push it a little below zero when
        // all values are equal, and the clamp keeps sqrt from returning NaN.
        s.sd = std::sqrt(std::max(0.0, squares / s.count - s.mean * s.mean));
    }
    return s;
}

std::function<bool(double, double)> InRect(const RectF& r) {
    return [=](double x, double y) {
        return x >= std::min(r.left, r.right) && x < std::max(r.left, r.right) &&
               y >= std::min(r.top, r.bottom) && y < std::max(r.top, r.bottom);
    };
}

std::function<bool(double, double)> InEllipse(const RectF& r) {
    return [=](double x, double y) {
        const double cx = (double(r.left) + r.right) / 2, cy = (double(r.top) + r.bottom) / 2;
        const double a = std::fabs(double(r.right) - r.left) / 2, b = std::fabs(double(r.bottom) - r.top) / 2;
        // An ellipse of zero width or height contains no pixel.
        if (a <= 0 || b <= 0)
            return false;
        const double dx = (x - cx) / a, dy = (y - cy) / b;
        // The boundary is inclusive, unlike the rectangle's right edge. For {0.5,0.5,4.5,2.5},
        // with centre (2.5,1.5), a = 2 and b = 1, centre (0.5,1.5) gives exactly 1 and counts.
        return dx * dx + dy * dy <= 1.0;
    };
}

// The count must match exactly; mean and SD are allowed a relative tolerance; min and max must
// agree to within a few units in the last place. ASSERT_EQ leaves only this helper, not the
// calling test.
void ExpectSame(const RegionStatistics& expected, const RegionStatistics& actual, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(expected.count, actual.count);
    if (expected.count == 0)
        return;
    EXPECT_NEAR(expected.mean, actual.mean, 1e-9 * (1 + std::fabs(expected.mean)));
    EXPECT_NEAR(expected.sd, actual.sd, 1e-7 * (1 + expected.sd));
    EXPECT_DOUBLE_EQ(expected.min, actual.min);
    EXPECT_DOUBLE_EQ(expected.max, actual.max);
}

// Returns null when loading fails, so each caller asserts on the pointer before using it.
std::shared_ptr<CDCMImageObject> LoadImage(const std::string& path) {
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    return image->Load(image->GetFilePath()) ? image : nullptr;
}

// Adds or replaces text elements of a written file.
void PutStrings(const std::string& path, const std::vector<std::pair<DcmTagKey, const char*>>& values) {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    ASSERT_TRUE(file.loadAllDataIntoMemory().good()); // the file is written over
    for (const auto& value : values)
        ASSERT_TRUE(file.getDataset()->putAndInsertString(value.first, value.second).good());
    // The file is saved as explicit VR little endian, whatever transfer syntax it had before.
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

} // namespace

// A 16-bit signed buffer whose value is a known function of position, measured by shapes of odd
// and even sizes, single pixels, fractional edges and parts outside the image.
TEST(RegionStatistics, MatchThePixelsWhoseCentresLieInside) {
    // Odd sizes let shapes of both odd and even extent fit across the image.
    const int width = 21, height = 13;
    // Values run from −472 (c 0, r 12) to 100 (c 20, r 0), so the int16 cast below is exact.
    auto f = [](int c, int r) { return double(c * 7 - r * r * 3 - 40); };
    std::vector<int16_t> buffer;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            buffer.push_back(static_cast<int16_t>(f(c, r)));
    // The bounds equal the pixel size, so one image unit is one pixel and region corners are pixel
    // coordinates.
    CModalityPixels pixels(width, height, {{buffer.data(), CModalityPixels::ElementType::Sint16, 1}}, nullptr,
                           float(width), float(height));

    // The last region holds only the centre (5.5, 2.5) as a rectangle. As an ellipse, with centre
    // (6,3) and semi-axes 0.5, each of the four nearby centres scores 1 + 1 = 2 and lies outside.
    const RectF regions[] = {
        {2, 3, 9, 8},
        {2, 3, 10, 9},
        {9, 8, 2, 3},
        {4, 4, 5, 5},
        {4.2f, 4.2f, 4.8f, 4.8f},
        {0.5f, 0.5f, 4.5f, 2.5f},
        {-5, -3, 6, 7},
        {15, 9, 30, 20},
        {-10, -10, 40, 40},
        {0, 0, 21, 13},
        {1.3f, 2.7f, 17.9f, 11.1f},
        {30, 30, 40, 40},
        {3, 3, 3, 9},
        {5.5f, 2.5f, 6.5f, 3.5f},
    };
    for (const RectF& region : regions) {
        const std::string where = std::to_string(region.left) + "," + std::to_string(region.top) + "," +
                                  std::to_string(region.right) + "," + std::to_string(region.bottom);
        // Measure returns one entry per sample; index 0 is the only sample here.
        ExpectSame(Reference(width, height, f, InRect(region)),
                   pixels.Measure(RegionShape::Rectangle, region)[0], "rect " + where);
        ExpectSame(Reference(width, height, f, InEllipse(region)),
                   pixels.Measure(RegionShape::Ellipse, region)[0], "ellipse " + where);
    }
}

TEST(RegionStatistics, EllipseBorderAndSizesCountedByHand) {
    std::vector<uint8_t> buffer(10 * 10, 1);
    CModalityPixels pixels(10, 10, {{buffer.data(), CModalityPixels::ElementType::Uint8, 1}}, nullptr, 10,
                           10);
    auto count = [&](RegionShape shape, RectF r) { return pixels.Measure(shape, r)[0].count; };
    // Pixel centres exactly on the ellipse belong to it: the middle row's ends and the middle
    // column's ends, 1 + 5 + 1 pixels.
    EXPECT_EQ(7u, count(RegionShape::Ellipse, {0.5f, 0.5f, 4.5f, 2.5f}));
    // The centres x 0.5…3.5 and y 0.5, 1.5 give 4 × 2 pixels; 4.5 and 2.5 fall on the excluded
    // edges.
    EXPECT_EQ(8u, count(RegionShape::Rectangle, {0.5f, 0.5f, 4.5f, 2.5f}));
    // Odd: a 3 x 3 ellipse reaches its corner pixels' centres; even: a 4 x 4 one leaves its four corners.
    EXPECT_EQ(9u, count(RegionShape::Ellipse, {0, 0, 3, 3}));
    // Corner centre (0.5,0.5) scores 0.75² × 2 = 1.125 > 1 and is dropped, leaving 16 − 4.
    EXPECT_EQ(12u, count(RegionShape::Ellipse, {0, 0, 4, 4}));
    // A one-pixel square holds its own centre under both rules, since dx = dy = 0 there.
    EXPECT_EQ(1u, count(RegionShape::Ellipse, {6, 6, 7, 7}));
    EXPECT_EQ(1u, count(RegionShape::Rectangle, {6, 6, 7, 7}));
    EXPECT_EQ(0u, count(RegionShape::Ellipse, {2, 2, 2, 6}));
    EXPECT_EQ(0u, count(RegionShape::Rectangle, {2, 2, 2, 6}));
    // A NaN corner must give no pixels rather than an undefined range.
    EXPECT_EQ(0u, count(RegionShape::Rectangle, {2, 2, std::nanf(""), 6}));
}

TEST(RegionStatistics, LinearRescaleMapsTheFigures) {
    std::vector<uint16_t> buffer = {10, 20, 30, 40};
    CModalityPixels pixels(2, 2, {{buffer.data(), CModalityPixels::ElementType::Uint16, 1}}, nullptr, 2, 2);
    // From the expected figures, −0.5 is the slope and 3 the intercept. The stored mean 25 maps to
    // −12.5 + 3 = −9.5, the stored SD √125 is scaled by |−0.5|, and the negative slope makes the
    // largest stored value 40 give the minimum, −17.
    pixels.SetValueRescale({-0.5, 3});
    const RegionStatistics s = pixels.Measure(RegionShape::Rectangle, {0, 0, 2, 2})[0];
    EXPECT_DOUBLE_EQ(-9.5, s.mean);
    EXPECT_DOUBLE_EQ(0.5 * std::sqrt(125.0), s.sd);
    EXPECT_DOUBLE_EQ(-17, s.min);
    EXPECT_DOUBLE_EQ(-2, s.max);
}

TEST(RegionStatistics, Texts) {
    // Whole values print without decimals, and negative zero prints as "0".
    EXPECT_EQ(L"-743.25", FormatPixelNumber(-743.25));
    EXPECT_EQ(L"1000", FormatPixelNumber(1000));
    EXPECT_EQ(L"0", FormatPixelNumber(-0.0));
    RegionStatistics s{1234, -743.25, 12.5, -1000, -512};
    // Mean and SD take two decimals, while min and max print as plain numbers. The unit follows SD
    // and Max only.
    EXPECT_EQ(L"Mean -743.25  SD 12.50 HU\nMin -1000  Max -512 HU\nn 1234",
              FormatRegionStatistics({s}, L"HU"));
    // Several samples are joined by "/" under a single n, and an empty unit adds no trailing text.
    EXPECT_EQ(L"Mean 1.00/2.00/3.00  SD 0.00/0.00/0.00\nMin 1/2/3  Max 1/2/3\nn 4",
              FormatRegionStatistics({{4, 1, 0, 1, 1}, {4, 2, 0, 2, 2}, {4, 3, 0, 3, 3}}, L""));
    // With no pixels, only the count is printed.
    EXPECT_EQ(L"n 0", FormatRegionStatistics({RegionStatistics{}}, L"HU"));
}

namespace {

// Stored value of a pixel: distinct everywhere, negative where the data are signed.
int StoredAt(unsigned frame, unsigned x, unsigned y, unsigned sample) {
    // Within a 7 × 5 frame, 7x + 31y cannot repeat because 31 is prime and |Δx| < 7. For frame 0,
    // sample 0, the values run from −200 to −34.
    return static_cast<int>(frame * 1000 + sample * 300 + x * 7 + y * 31) - 200;
}

struct ValueCase {
    const char* name;
    std::string modality;
    std::string slope;
    std::string intercept;
    std::string photometric;
    bool isSigned;
    // Slope and intercept the loaded image is expected to apply. The ZeroSlopeIgnored case expects
    // a zero slope to drop the whole rescale, intercept included.
    double expectedSlope;
    double expectedIntercept;
    std::wstring unit;
};

} // namespace

// The value at a displayed pixel is the modality value of the stored pixel that is shown there,
// after flips and quarter turns, for whole and fractional rescales, signed data and MONOCHROME1.
TEST(ModalityPixels, ValueUnderEachDisplayedPixel) {
    const unsigned columns = 7, rows = 5;
    const ValueCase cases[] = {
        {"PlainSigned", "OT", "", "", "", true, 1, 0, L""},
        {"CtWholeRescale", "CT", "2", "-1024", "", true, 2, -1024, L"HU"},
        {"FractionalRescale", "PT", "0.25", "-10.5", "", true, 0.25, -10.5, L""},
        {"NegativeSlope", "OT", "-1.5", "3", "", false, -1.5, 3, L""},
        {"Monochrome1", "CR", "1", "0", "MONOCHROME1", false, 1, 0, L""},
        {"ZeroSlopeIgnored", "OT", "0", "5", "", true, 1, 0, L""},
    };
    // Where the stored pixel shown at (c, r) came from, for an image of columns x rows.
    struct Geometry {
        const char* name;
        std::function<void(CDCMImageObject&)> apply;
        unsigned width, height;
        // Maps a displayed (c, r) back to the stored (x, y) shown there.
        std::function<void(unsigned c, unsigned r, unsigned& x, unsigned& y)> source;
    };
    // Quarter turns swap width and height. For "right", displayed (0,0) shows stored (0, rows −
    // 1), the bottom-left pixel.
    const Geometry geometries[] = {
        {"none", [](CDCMImageObject&) {}, columns, rows,
         [](unsigned c, unsigned r, unsigned& x, unsigned& y) { x = c, y = r; }},
        {"flipH", [](CDCMImageObject& i) { i.Flip(true); }, columns, rows,
         [](unsigned c, unsigned r, unsigned& x, unsigned& y) { x = columns - 1 - c, y = r; }},
        {"flipV", [](CDCMImageObject& i) { i.Flip(false); }, columns, rows,
         [](unsigned c, unsigned r, unsigned& x, unsigned& y) { x = c, y = rows - 1 - r; }},
        {"right", [](CDCMImageObject& i) { i.Rotate90(false); }, rows, columns,
         [](unsigned c, unsigned r, unsigned& x, unsigned& y) { x = r, y = rows - 1 - c; }},
        {"left", [](CDCMImageObject& i) { i.Rotate90(true); }, rows, columns,
         [](unsigned c, unsigned r, unsigned& x, unsigned& y) { x = columns - 1 - r, y = c; }},
        {"flipHThenRight", [](CDCMImageObject& i) { i.Flip(true), i.Rotate90(false); }, rows, columns,
         [](unsigned c, unsigned r, unsigned& x, unsigned& y) { x = columns - 1 - r, y = rows - 1 - c; }},
        {"rightThenRestore", [](CDCMImageObject& i) { i.Rotate90(false), i.RestoreOrientation(); }, columns,
         rows, [](unsigned c, unsigned r, unsigned& x, unsigned& y) { x = c, y = r; }},
    };
    CTestFolder folder;
    for (const ValueCase& test : cases) {
        CSyntheticImage desc;
        desc.columns = columns;
        desc.rows = rows;
        desc.modality = test.modality;
        desc.rescaleSlope = test.slope;
        desc.rescaleIntercept = test.intercept;
        desc.photometric = test.photometric;
        desc.isSigned = test.isSigned;
        // For unsigned data every value is shifted by 200, so frame 0, sample 0 starts at 0 and no
        // stored value is negative.
        desc.pixel = [&](unsigned f, unsigned x, unsigned y, unsigned s) {
            const int v = StoredAt(f, x, y, s);
            return test.isSigned ? v : v + 200;
        };
        const std::string path = folder.File(std::string(test.name) + ".dcm");
        ASSERT_TRUE(WriteSyntheticImage(desc, path));
        for (const Geometry& geometry : geometries) {
            SCOPED_TRACE(std::string(test.name) + " " + geometry.name);
            // Each geometry loads a fresh image, so the operations of earlier geometries never add
            // up.
            auto image = LoadImage(path);
            ASSERT_TRUE(image);
            geometry.apply(*image);
            auto pixels = image->GetModalityPixels();
            ASSERT_TRUE(pixels);
            ASSERT_EQ(int(geometry.width), pixels->GetWidth());
            ASSERT_EQ(int(geometry.height), pixels->GetHeight());
            EXPECT_EQ(test.unit, pixels->GetUnit());
            ASSERT_TRUE(pixels->HasStored());
            for (unsigned r = 0; r < geometry.height; ++r)
                for (unsigned c = 0; c < geometry.width; ++c) {
                    unsigned x = 0, y = 0;
                    geometry.source(c, r, x, y);
                    // Only frame 0, sample 0 is checked, because the image is single-frame grey.
                    const double stored = desc.pixel(0, x, y, 0);
                    // For example, CtWholeRescale stored −200 must read −200 × 2 − 1024 = −1424.
                    // For MONOCHROME1 no inversion is expected, since the modality value ignores
                    // display polarity.
                    ASSERT_DOUBLE_EQ(stored * test.expectedSlope + test.expectedIntercept,
                                     pixels->GetValue(int(c), int(r)))
                        << c << "," << r;
                    // The stored value must come back unrescaled, through the same geometry.
                    ASSERT_NEAR(stored, pixels->GetStored(int(c), int(r)), 1e-9) << c << "," << r;
                }
        }
    }
}

TEST(ModalityPixels, ColourFramesAndUnits) {
    CTestFolder folder;
    CSyntheticImage rgb;
    rgb.columns = 6;
    rgb.rows = 4;
    rgb.samplesPerPixel = 3;
    rgb.bitsAllocated = 8;
    rgb.pixel = [](unsigned, unsigned x, unsigned y, unsigned s) { return int(s * 80 + x * 5 + y * 11); };
    ASSERT_TRUE(WriteSyntheticImage(rgb, folder.File("rgb.dcm")));
    auto colour = LoadImage(folder.File("rgb.dcm"));
    ASSERT_TRUE(colour);
    colour->Flip(false);
    auto pixels = colour->GetModalityPixels();
    ASSERT_TRUE(pixels);
    ASSERT_EQ(3, pixels->GetSamples());
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(rgb.pixel(0, 2, 3 - 1, s), pixels->GetValue(2, 1, s)) << s;
    EXPECT_EQ(L"x 2, y 1: R 32 G 112 B 192", FormatPixelProbe(*pixels, 2, 1));
    const auto stats = pixels->Measure(RegionShape::Rectangle, {0, 0, 6, 4});
    ASSERT_EQ(3u, stats.size());
    // A flip does not change the mean. Over 6 × 4 pixels, G averages 80 + 2.5·5 + 1.5·11 = 109.
    EXPECT_DOUBLE_EQ(80 + 2.5 * 5 + 1.5 * 11, stats[1].mean);

    // Multi-frame: the current frame is read; each frame keeps its own values.
    CSyntheticImage frames;
    frames.columns = 5;
    frames.rows = 3;
    frames.frames = 3;
    frames.pixel = [](unsigned f, unsigned x, unsigned y, unsigned) { return int(f * 1000 + x + y * 10); };
    ASSERT_TRUE(WriteSyntheticImage(frames, folder.File("frames.dcm")));
    auto multi = LoadImage(folder.File("frames.dcm"));
    ASSERT_TRUE(multi);
    // Frames are visited out of order, so a pass cannot come from reading the first or last frame.
    for (int frame : {2, 0, 1}) {
        multi->SetCurrentFrame(frame);
        auto values = multi->GetModalityPixels();
        ASSERT_TRUE(values);
        // At (4, 2), frame f holds f·1000 + 4 + 2·10.
        EXPECT_EQ(frame * 1000 + 4 + 20, values->GetValue(4, 2)) << frame;
    }

    // A CT is in Hounsfield units through its rescale, which takes both elements (the renderer
    // ignores one alone); Rescale Type wins, "US" names nothing, Units name PET values.
    struct UnitCase {
        const char* modality;
        std::vector<std::pair<DcmTagKey, const char*>> elements;
        std::wstring unit;
    } units[] = {
        {"CT", {{DCM_RescaleIntercept, "-1024"}, {DCM_RescaleSlope, "1"}}, L"HU"},
        {"CT", {{DCM_RescaleIntercept, "-1024"}}, L""},
        {"CT", {}, L""},
        {"CT", {{DCM_RescaleIntercept, "0"}, {DCM_RescaleSlope, "1"}, {DCM_RescaleType, "OD"}}, L"OD"},
        {"MR", {{DCM_RescaleIntercept, "0"}, {DCM_RescaleSlope, "1"}, {DCM_RescaleType, "US"}}, L""},
        {"PT", {{DCM_RescaleSlope, "0.5"}, {DCM_RescaleIntercept, "0"}, {DCM_Units, "BQML"}}, L"BQML"},
    };
    for (const UnitCase& test : units) {
        CSyntheticImage desc;
        desc.modality = test.modality;
        // Each case writes unit.dcm again with only its modality set, then adds its elements with
        // PutStrings.
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("unit.dcm")));
        PutStrings(folder.File("unit.dcm"), test.elements);
        auto image = LoadImage(folder.File("unit.dcm"));
        ASSERT_TRUE(image);
        auto values = image->GetModalityPixels();
        ASSERT_TRUE(values);
        EXPECT_EQ(test.unit, values->GetUnit()) << test.modality;
    }
}

// A resized image is measured as resized: a uniform image stays uniform at the new size, also
// when the values come from the stored pixels; a filtered image gives its filtered values, which
// carry no unit any more.
TEST(ModalityPixels, ResizedAndFilteredImages) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.columns = 8;
    desc.rows = 6;
    desc.modality = "CT";
    desc.rescaleSlope = "0.5";
    desc.rescaleIntercept = "-1000.25";
    // Every pixel maps to 300 × 0.5 − 1000.25 = −850.25, so any resampling must keep that single
    // value.
    desc.pixel = [](unsigned, unsigned, unsigned, unsigned) { return 300; };
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("flat.dcm")));
    auto image = LoadImage(folder.File("flat.dcm"));
    ASSERT_TRUE(image);
    image->Rotate90(true);
    image->Resize(12, 20);
    auto pixels = image->GetModalityPixels();
    ASSERT_TRUE(pixels);
    ASSERT_EQ(12, pixels->GetWidth());
    ASSERT_EQ(20, pixels->GetHeight());
    const RegionStatistics all = pixels->Measure(RegionShape::Rectangle, {0, 0, 12, 20})[0];
    // After the turn, the resize to 12 × 20 covers 240 pixels.
    EXPECT_EQ(240u, all.count);
    EXPECT_DOUBLE_EQ(-850.25, all.min);
    EXPECT_DOUBLE_EQ(-850.25, all.max);
    EXPECT_EQ(L"HU", pixels->GetUnit());

    CSyntheticImage ramp;
    ramp.columns = 9;
    ramp.rows = 7;
    ramp.modality = "CT";
    ramp.rescaleIntercept = "-1024";
    ramp.rescaleSlope = "1";
    ramp.pixel = [](unsigned, unsigned x, unsigned y, unsigned) { return int(x * 40 + y * 90); };
    ASSERT_TRUE(WriteSyntheticImage(ramp, folder.File("ramp.dcm")));
    auto filtered = LoadImage(folder.File("ramp.dcm"));
    ASSERT_TRUE(filtered);
    // After smoothing, values come from the filtered picture, so the unit is expected to be empty.
    filtered->Smooth(1.0f);
    const CDisplayPixels source = filtered->CreateFilterSource(); // the filtered pixels under the full window
    ASSERT_FALSE(source.IsEmpty());
    auto values = filtered->GetModalityPixels();
    ASSERT_TRUE(values);
    EXPECT_EQ(L"", values->GetUnit());
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c)
            ASSERT_EQ(source.At(r, c), values->GetValue(c, r)) << c << "," << r;
}

TEST(ModalityPixels, PixelUnderAnImagePoint) {
    std::vector<uint8_t> buffer(4 * 2);
    // Spread over bounds twice the pixel size, as after a resize the renderer could not do.
    CModalityPixels pixels(4, 2, {{buffer.data(), CModalityPixels::ElementType::Uint8, 1}}, nullptr, 8, 4);
    int c = -1, r = -1;
    // Each pixel spans 2 × 2 units: 7.9/2 = 3.95 gives column 3 and 3.9/2 = 1.95 gives row 1.
    EXPECT_TRUE(pixels.PixelAt({7.9f, 3.9f}, c, r));
    EXPECT_EQ(3, c);
    EXPECT_EQ(1, r);
    EXPECT_TRUE(pixels.PixelAt({0, 0}, c, r));
    EXPECT_EQ(0, c);
    // x = 8 is the right edge itself and lies outside, like a negative or NaN coordinate below.
    EXPECT_FALSE(pixels.PixelAt({8, 1}, c, r));
    EXPECT_FALSE(pixels.PixelAt({-0.01f, 1}, c, r));
    EXPECT_FALSE(pixels.PixelAt({std::nanf(""), 1}, c, r));
}

// Rectangles and ellipses carry the statistics of the current frame under their area, and follow
// a change of shape or frame; lines carry none.
TEST(ModalityPixels, ShapesCarryTheStatisticsOfTheCurrentFrame) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.columns = 6;
    desc.rows = 4;
    desc.frames = 2;
    desc.modality = "CT";
    desc.isSigned = true;
    desc.rescaleIntercept = "-1024";
    desc.rescaleSlope = "1";
    // Frame 0 holds x + 100y and frame 1 adds 500, before the −1024 intercept.
    desc.pixel = [](unsigned f, unsigned x, unsigned y, unsigned) { return int(f * 500 + x + y * 100); };
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("ct.dcm")));
    auto image = LoadImage(folder.File("ct.dcm"));
    ASSERT_TRUE(image);

    CMRectObject rect;
    CMEllipseObject ellipse;
    CMDistanceObject line;
    for (CAnnotationObject* shape : std::initializer_list<CAnnotationObject*>{&rect, &ellipse, &line}) {
        shape->SetImage(image.get());
        shape->SetRect({3, 2, 1, 1}); // drawn from the bottom right: pixels (1, 1) and (2, 1)
    }
    // Pixels (1,1) and (2,1) hold 101 and 102, that is −923 and −922, so the mean is −922.50 and
    // the SD 0.50.
    const std::wstring first = L"Mean -922.50  SD 0.50 HU\nMin -923  Max -922 HU\nn 2";
    EXPECT_EQ(first, rect.GetStatisticsLabel());
    EXPECT_EQ(first, ellipse.GetStatisticsLabel());
    EXPECT_EQ(L"", line.GetStatisticsLabel());

    image->SetCurrentFrame(1);
    // Frame 1 adds 500 to both values: −423 and −422.
    EXPECT_EQ(L"Mean -422.50  SD 0.50 HU\nMin -423  Max -422 HU\nn 2", rect.GetStatisticsLabel());
    rect.SetRect({0, 0, 1, 3}); // resized to one column of three pixels
    // Column 0, rows 0–2 of frame 1 give −524, −424 and −324. The SD is 100·√(2/3) = 81.65.
    EXPECT_EQ(L"Mean -424.00  SD 81.65 HU\nMin -524  Max -324 HU\nn 3", rect.GetStatisticsLabel());
    image->SetCurrentFrame(0);
    EXPECT_EQ(first, ellipse.GetStatisticsLabel());

    // A shape with no image gives no statistics.
    CMRectObject detached;
    detached.SetRect({0, 0, 2, 2});
    EXPECT_EQ(L"", detached.GetStatisticsLabel());

    // The probe's text, for a point anywhere in a pixel; nothing off the image.
    EXPECT_EQ(L"x 5, y 3: -719 HU", PixelProbeText(image.get(), {5.99f, 3.01f}));
    // 6.0 is the right edge of a 6-column image, so nothing is shown there.
    EXPECT_EQ(L"", PixelProbeText(image.get(), {6.0f, 3.0f}));
    EXPECT_EQ(L"", PixelProbeText(image.get(), {-0.5f, 0.0f}));
    EXPECT_EQ(L"", PixelProbeText(nullptr, {1, 1}));
}
