/*
 * Checks that the DICOM image object's filters replace the picture with exactly what the matching
 * image-filter routine produces from the pixels currently shown. Each test writes a synthetic
 * DICOM file, loads it, captures the shown frame as an OpenCV matrix through Shown, runs the
 * filter both on the image and on that matrix, and compares the two byte for byte with Same.
 * FilterCall pairs the image operation with its expected-result routine so one table can drive
 * many pixel formats. Later tests cover the rewritten data set attributes, multi-frame and turned
 * input, restore and save, chaining, and calls that must leave the image untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <opencv2/core.hpp>

#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageFilters.h"
#include "util/Utf8.h"

namespace {

// Returns null when loading fails so callers can assert on the pointer; the UTF-8 path is
// converted to the wide form the object takes.
std::shared_ptr<CDCMImageObject> LoadImage(const std::string& path) {
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    return image->Load(image->GetFilePath()) ? image : nullptr;
}

// Values grow by 37 per column, 61 per row and 90 per frame, so neighbouring pixels and frames all
// differ. For 8 by 6 the first frame spans 0 to 7*37 + 5*61 = 564, and the 200/400 window spreads
// that across grey levels.
CSyntheticImage Ramp(unsigned columns, unsigned rows) {
    CSyntheticImage desc;
    desc.columns = columns;
    desc.rows = rows;
    desc.windowCenter = "200";
    desc.windowWidth = "400";
    desc.pixel = [](unsigned f, unsigned x, unsigned y, unsigned) {
        return static_cast<int>(x * 37 + y * 61 + f * 90);
    };
    return desc;
}

// What the image shows for a frame, as grey or RGB bytes.
cv::Mat Shown(CDCMImageObject& image, int frame = 0) {
    // GetBitmap yields three bytes per pixel, or null for a frame that does not exist; the empty
    // Mat returned then makes Same fail.
    auto bitmap = image.GetBitmap(frame);
    if (!bitmap)
        return cv::Mat();
    // The Mat only wraps the bitmap's bytes without owning them. The colour branch therefore
    // clones, and the grey branch writes into a fresh Mat before bitmap goes out of scope.
    cv::Mat rgb(bitmap->GetHeight(), bitmap->GetWidth(), CV_8UC3, bitmap->GetData());
    if (!image.GetDicomImage()->isMonochrome())
        return rgb.clone();
    cv::Mat grey;
    // Monochrome pictures are compared on channel 0 alone, matching the one-sample data set the
    // filter is expected to write for them.
    cv::extractChannel(rgb, grey, 0);
    return grey;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
    // An empty a never counts as equal, so a missing frame cannot pass. NORM_INF of the difference
    // is its largest absolute element, so 0 means every byte is identical.
    return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

Uint16 Number(DcmDataset* dataset, const DcmTagKey& tag) {
    Uint16 value = 0;
    // The status is ignored: a missing tag leaves the value at 0.
    dataset->findAndGetUint16(tag, value);
    return value;
}

std::string Text(DcmDataset* dataset, const DcmTagKey& tag) {
    OFString value;
    // For a multi-valued element the whole value is returned, with its backslash separators.
    dataset->findAndGetOFStringArray(tag, value);
    return value.c_str();
}

unsigned long PixelBytes(DcmDataset* dataset) {
    DcmElement* element = nullptr;
    // Gives 0 when the data set has no pixel data element.
    return dataset->findAndGetElement(DCM_PixelData, element).good() ? element->getLength() : 0;
}

using Operation = std::function<void(CDCMImageObject&)>;
using Expected = std::function<cv::Mat(const cv::Mat&)>;

// Couples a filter call on the image with the routine that computes what that call should display
// from the shown matrix, so both sides receive the same arguments.
struct FilterCall {
    Operation apply;
    Expected expected;
};

FilterCall Blur() {
    return {[](CDCMImageObject& image) { image.Smooth(1.0f); },
            [](const cv::Mat& shown) { return SmoothImage(shown, 1.0f); }};
}

FilterCall Gaussian() {
    return {[](CDCMImageObject& image) { image.Convolve(GaussianBlurKernel(), 3, 3); },
            [](const cv::Mat& shown) { return ConvolveImage(shown, GaussianBlurKernel(), 3, 3); }};
}

FilterCall Erosion(int iterations) {
    // iterations is captured by value because both lambdas outlive this call.
    return {[=](CDCMImageObject& image) { image.Morphology(MORPHOLOGY_EROSION, iterations); },
            [=](const cv::Mat& shown) { return MorphologyImage(shown, MORPHOLOGY_EROSION, iterations); }};
}

} // namespace

// Whatever the file stored, the filtered picture is shown as the filter produced it: the result is
// stored as unsigned 8-bit MONOCHROME2 or RGB and shown under the full window.
TEST(DCMImageFilter, TheFilteredPictureIsWhatIsShown) {
    CTestFolder folder;
    // Each case alters the base ramp and names the photometric interpretation the filtered data
    // set must carry. Monochrome, signed and MONOCHROME1 inputs all end as MONOCHROME2; RGB and
    // YBR_FULL end as RGB.
    struct Case {
        const char* name;
        std::function<void(CSyntheticImage&)> change;
        FilterCall filter;
        const char* photometric;
    } cases[] = {
        {"16-bit MONOCHROME2", [](CSyntheticImage&) {}, Blur(), "MONOCHROME2"},
        {"signed CT slice",
         [](CSyntheticImage& s) {
             s.modality = "CT";
             s.isSigned = true;
             s.rescaleSlope = "1";
             s.windowCenter = "40";
             s.windowWidth = "400";
             s.rescaleIntercept = "-24";
             // Stored -200..470, Hounsfield -224..446: much of it shown above mid-grey.
             s.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
                 return static_cast<int>(x * 60 + y * 50) - 200;
             };
         },
         Blur(), "MONOCHROME2"},
        {"MONOCHROME1", [](CSyntheticImage& s) { s.photometric = "MONOCHROME1"; }, Blur(), "MONOCHROME2"},
        {"odd width", [](CSyntheticImage& s) { s.columns = 7; }, Erosion(1), "MONOCHROME2"},
        {"RLE compressed", [](CSyntheticImage& s) { s.transferSyntax = EXS_RLELossless; }, Gaussian(),
         "MONOCHROME2"},
        {"RGB",
         [](CSyntheticImage& s) {
             s.samplesPerPixel = 3;
             s.bitsAllocated = 8;
             s.pixel = [](unsigned, unsigned x, unsigned y, unsigned c) {
                 // Channel c is shifted by 70 and wrapped at 256, so the three channels differ at
                 // every pixel.
                 return static_cast<int>((x * 30 + y * 20 + c * 70) % 256);
             };
         },
         Gaussian(), "RGB"},
        {"YBR_FULL",
         [](CSyntheticImage& s) {
             s.samplesPerPixel = 3;
             s.bitsAllocated = 8;
             s.photometric = "YBR_FULL";
             s.pixel = [](unsigned, unsigned x, unsigned y, unsigned c) {
                 // Luminance ramps while the two chroma channels stay constant, at 100 + 20 = 120
                 // and 100 + 40 = 140.
                 return c == 0 ? static_cast<int>(x * 20 + y * 10) : 100 + static_cast<int>(c * 20);
             };
         },
         Gaussian(), "RGB"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh 8 by 6 ramp and overwrites a.dcm, so no case reads
        // another's file.
        auto desc = Ramp(8, 6);
        c.change(desc);
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm"))) << c.name;
        auto image = LoadImage(folder.File("a.dcm"));
        ASSERT_TRUE(image) << c.name;
        const cv::Mat before = Shown(*image);
        ASSERT_FALSE(before.empty()) << c.name;
        // The expected result is computed from the pixels as displayed, with window, sign and
        // photometric handling already applied, not from the stored values.
        const cv::Mat expected = c.filter.expected(before);
        // Guards against a vacuous pass: if the filter left this picture unchanged, the comparison
        // after apply would prove nothing.
        ASSERT_FALSE(Same(expected, before)) << c.name << ": the filter should change this picture";

        c.filter.apply(*image);
        ASSERT_TRUE(image->IsValid()) << c.name;
        EXPECT_TRUE(Same(Shown(*image), expected)) << c.name;

        DcmDataset* dataset = image->GetDataset();
        // 1 for grey and 3 for colour; the data set must hold that many 8-bit samples per pixel.
        const unsigned samples = before.channels();
        EXPECT_EQ(Text(dataset, DCM_PhotometricInterpretation), c.photometric) << c.name;
        EXPECT_EQ(Number(dataset, DCM_SamplesPerPixel), samples) << c.name;
        EXPECT_EQ(Number(dataset, DCM_BitsAllocated), 8) << c.name;
        EXPECT_EQ(Number(dataset, DCM_BitsStored), 8) << c.name;
        EXPECT_EQ(Number(dataset, DCM_HighBit), 7) << c.name;
        EXPECT_EQ(Number(dataset, DCM_PixelRepresentation), 0) << c.name;
        EXPECT_EQ(Text(dataset, DCM_NumberOfFrames), "1") << c.name;
        // One byte per sample: 8*6*1 = 48 bytes for grey, 8*6*3 = 144 for colour, and 7*6 = 42 for
        // the odd-width case.
        EXPECT_EQ(PixelBytes(dataset), desc.columns * desc.rows * samples) << c.name;
        double center = 0, width = 0;
        image->GetWindow(center, width);
        // Centre 128 and width 256 show each stored byte unchanged under the linear window. For
        // example, 100 maps to ((100 - 127.5)/255 + 0.5)*255 = 100, so the display equals the
        // filter output.
        EXPECT_DOUBLE_EQ(center, 128) << c.name;
        EXPECT_DOUBLE_EQ(width, 256) << c.name;
        EXPECT_TRUE(image->IsDefaultWindow()) << c.name;
    }
}

TEST(DCMImageFilter, MultiFrameImageBecomesItsFilteredFirstFrame) {
    CTestFolder folder;
    auto desc = Ramp(6, 5);
    // Three frames, each 90 above the previous, so the result reveals which frame was filtered.
    desc.frames = 3;
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("mf.dcm")));
    auto image = LoadImage(folder.File("mf.dcm"));
    ASSERT_TRUE(image);
    const cv::Mat first = Shown(*image, 0);
    // Frame 2 is current, yet the result must match smoothing frame 0, and the image is left with
    // that single frame.
    image->SetCurrentFrame(2);
    image->Smooth(1.0f);
    EXPECT_EQ(image->GetFrameCount(), 1);
    EXPECT_EQ(image->GetCurrentFrame(), 0);
    EXPECT_TRUE(Same(Shown(*image), SmoothImage(first, 1.0f)));
}

// The filtered pixels live in the data set: restoring the orientation renders them again, even
// when the file is gone, and saving writes them: losslessly compressed when the file was compressed.
TEST(DCMImageFilter, RestoreAndSaveKeepTheFilteredPixels) {
    CTestFolder folder;
    // Uncompressed sources in either byte order must save as explicit little endian; RLE and JPEG
    // lossless sources must save as JPEG lossless process 14 SV1.
    struct Case {
        E_TransferSyntax source;
        E_TransferSyntax saved;
    } cases[] = {{EXS_LittleEndianExplicit, EXS_LittleEndianExplicit},
                 {EXS_BigEndianExplicit, EXS_LittleEndianExplicit},
                 {EXS_RLELossless, EXS_JPEGProcess14SV1},
                 {EXS_JPEGProcess14SV1, EXS_JPEGProcess14SV1}};
    for (const auto& c : cases) {
        const std::string name = DcmXfer(c.source).getXferName();
        auto desc = Ramp(9, 7);
        desc.transferSyntax = c.source;
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("in.dcm"))) << name;
        auto image = LoadImage(folder.File("in.dcm"));
        ASSERT_TRUE(image) << name;
        image->Convolve(SharpenKernel(), 3, 3);
        const cv::Mat filtered = Shown(*image);
        // Removing the source file means the restore below can only render from the in-memory data
        // set, not by reading the file again.
        std::filesystem::remove(folder.File("in.dcm"));

        // The flip and the inversion change the display; RestoreOrientation must undo both and
        // arrive at the filtered pixels, not the file's original ones.
        image->Flip(true);
        image->Invert();
        ASSERT_TRUE(image->RestoreOrientation()) << name;
        EXPECT_TRUE(Same(Shown(*image), filtered)) << name;

        ASSERT_TRUE(image->Save(folder.WFile("out.dcm"))) << name;
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(folder.File("out.dcm").c_str()).good()) << name;
        EXPECT_EQ(file.getDataset()->getOriginalXfer(), c.saved) << name;
        auto reloaded = LoadImage(folder.File("out.dcm"));
        ASSERT_TRUE(reloaded) << name;
        EXPECT_TRUE(Same(Shown(*reloaded), filtered)) << name;
    }
}

// The filter works on what is shown, so a turned image keeps its turned size in the data set.
TEST(DCMImageFilter, TurnedImageIsFilteredAtItsShownSize) {
    CTestFolder folder;
    // A 6 by 3 ramp, which is 3 wide and 6 high after the clockwise turn.
    ASSERT_TRUE(WriteSyntheticImage(Ramp(6, 3), folder.File("a.dcm")));
    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->Rotate90(false));
    const cv::Mat turned = Shown(*image);
    ASSERT_EQ(turned.cols, 3);
    image->Smooth(1.0f);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 6);
    // The data set takes the turned geometry, 6 rows by 3 columns, instead of the stored 3 rows by
    // 6 columns.
    EXPECT_EQ(Number(image->GetDataset(), DCM_Rows), 6);
    EXPECT_EQ(Number(image->GetDataset(), DCM_Columns), 3);
    EXPECT_TRUE(Same(Shown(*image), SmoothImage(turned, 1.0f)));
}

// Filters compose: each starts from the previous result as it is shown.
TEST(DCMImageFilter, ThreeErosionsEqualOneErosionOfThreeIterations) {
    CTestFolder folder;
    auto desc = Ramp(12, 10);
    // Replaces the ramp with a pattern whose neighbours differ irregularly, kept within 0..399 by
    // the modulo.
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
        return static_cast<int>((x * 7919 + y * 104729) % 400);
    };
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    // Two independent objects loaded from the same file, so neither sees the other's filtering.
    auto once = LoadImage(folder.File("a.dcm"));
    auto thrice = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(once && thrice);
    once->Morphology(MORPHOLOGY_EROSION, 3);
    for (int i = 0; i < 3; ++i)
        thrice->Morphology(MORPHOLOGY_EROSION, 1);
    EXPECT_TRUE(Same(Shown(*once), Shown(*thrice)));
}

TEST(DCMImageFilter, NothingChangesWithoutAPictureOrWithRefusedArguments) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(Ramp(5, 4), folder.File("a.dcm")));

    // LoadDataset reads the data set without rendering a picture. There is no filter source, so
    // both filters must leave the 16-bit pixel data and the invalid state as they were.
    CDCMImageObject datasetOnly(folder.WFile("a.dcm"));
    ASSERT_TRUE(datasetOnly.LoadDataset());
    EXPECT_TRUE(datasetOnly.CreateFilterSource().IsEmpty());
    datasetOnly.Smooth(1.0f);
    datasetOnly.Morphology(MORPHOLOGY_DILATION, 1);
    EXPECT_EQ(Number(datasetOnly.GetDataset(), DCM_BitsAllocated), 16);
    EXPECT_FALSE(datasetOnly.IsValid());

    // A file that never existed: the filter calls must return without producing a filter source or
    // a data set.
    CDCMImageObject missing(folder.WFile("missing.dcm"));
    missing.DetectEdges(EDGE_CANNY, 1);
    missing.Convolve(AverageKernel(), 3, 3);
    EXPECT_TRUE(missing.CreateFilterSource().IsEmpty());
    EXPECT_FALSE(missing.GetDataset());

    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    const cv::Mat before = Shown(*image);
    // Each call carries an argument the filters refuse: a two-value kernel for a 3 by 3 size, an
    // edge mode given as a bare 1, zero iterations and a negative sigma. The shown pixels and the
    // 16-bit data set must stay as loaded.
    image->Convolve({1.0f, 2.0f}, 3, 3);
    image->DetectEdges(1, 1);
    image->Morphology(MORPHOLOGY_EROSION, 0);
    image->Smooth(-2.0f);
    EXPECT_EQ(Number(image->GetDataset(), DCM_BitsAllocated), 16);
    EXPECT_TRUE(Same(Shown(*image), before));

    // A plain PNG opened as a common picture object offers no filter source either.
    CPicture picture(4, 4);
    ASSERT_TRUE(SavePicture(picture, folder.File("p.png")));
    auto common = OpenPictureFile(folder.WFile("p.png"));
    ASSERT_TRUE(common);
    EXPECT_TRUE(common->CreateFilterSource().IsEmpty());
}
