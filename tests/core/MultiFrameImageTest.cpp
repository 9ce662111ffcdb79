#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "imaging/DicomSupport.h"
#include "imaging/ModalityPixels.h"
#include "picture/Picture.h"
#include "util/Utf8.h"

// A multi-frame image renders its frames one at a time; every frame must show what DCMTK shows when
// it renders all of them at once, with the same operations applied in the same order.
namespace {

constexpr unsigned kFrames = 12; // more than the frames kept rendered
constexpr unsigned kColumns = 10;
constexpr unsigned kRows = 6;

// Stored value of a sample: every frame differs, and the frames' ranges too.
int StoredValue(unsigned frame, unsigned x, unsigned y, unsigned sample) {
    return static_cast<int>(frame * 37 + x * 11 + y * 5 + sample * 60 + (frame % 3) * x * 7);
}

CSyntheticImage FrameRun(E_TransferSyntax xfer, unsigned samples, bool withWindow) {
    CSyntheticImage desc;
    desc.columns = kColumns;
    desc.rows = kRows;
    desc.frames = kFrames;
    desc.samplesPerPixel = samples;
    desc.bitsAllocated = samples == 1 ? 16 : 8;
    desc.transferSyntax = xfer;
    if (withWindow && samples == 1) {
        desc.windowCenter = "300";
        desc.windowWidth = "400";
    }
    desc.pixel = [samples](unsigned frame, unsigned x, unsigned y, unsigned sample) {
        const int value = StoredValue(frame, x, y, sample);
        return samples == 1 ? value : value % 256;
    };
    return desc;
}

// What DCMTK renders for every frame at once, after `operations`.
struct Reference {
    DcmFileFormat file;
    std::unique_ptr<DicomImage> image;

    explicit Reference(const std::string& path) {
        InitDicomSupport();
        EXPECT_TRUE(file.loadFile(path.c_str()).good());
        image = std::make_unique<DicomImage>(&file, file.getDataset()->getOriginalXfer(),
                                             CIF_AcrNemaCompatibility, 0, 0);
    }
    std::vector<unsigned char> Frame(unsigned long frame) const {
        const auto* data = static_cast<const unsigned char*>(image->getOutputData(8, frame, 0));
        const size_t size = image->getOutputDataSize(8);
        return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
    }
};

// The frame as the image object renders it, in the renderer's own sample layout (grey: one byte a
// pixel; colour: three).
std::vector<unsigned char> Shown(CDCMImageObject& image, int frame, bool colour) {
    auto bitmap = image.GetBitmap(frame);
    if (!bitmap)
        return {};
    const unsigned char* data = bitmap->GetData();
    std::vector<unsigned char> shown;
    const int pixels = bitmap->GetWidth() * bitmap->GetHeight();
    for (int i = 0; i < pixels; ++i)
        for (int sample = 0; sample < (colour ? 3 : 1); ++sample)
            shown.push_back(data[3 * i + sample]);
    return shown;
}

struct Encoding {
    E_TransferSyntax xfer;
    unsigned samples;
};

const Encoding kEncodings[] = {
    {EXS_LittleEndianExplicit, 1}, {EXS_RLELossless, 1}, {EXS_JPEGProcess14SV1, 1},
    {EXS_LittleEndianExplicit, 3}, {EXS_RLELossless, 3},
};

std::string Name(const Encoding& encoding) {
    return std::string(DcmXfer(encoding.xfer).getXferName()) + (encoding.samples == 3 ? " RGB" : " grey");
}

} // namespace

TEST(MultiFrameImage, EveryFrameMatchesTheAllFramesRendering) {
    CTestFolder folder;
    for (const Encoding& encoding : kEncodings) {
        for (bool withWindow : {true, false}) {
            const std::string label = Name(encoding) + (withWindow ? " window" : " min-max");
            const std::string path = folder.File("run.dcm");
            ASSERT_TRUE(WriteSyntheticImage(FrameRun(encoding.xfer, encoding.samples, withWindow), path))
                << label;
            CDCMImageObject image(Utf8ToWide(path));
            ASSERT_TRUE(image.Load(image.GetFilePath())) << label;
            EXPECT_TRUE(image.RendersFramesOnDemand()) << label;
            EXPECT_EQ(image.GetRenderedFrameCount(), 1u) << label; // only the first frame at load
            ASSERT_EQ(image.GetFrameCount(), static_cast<int>(kFrames)) << label;

            Reference reference(path);
            if (withWindow && encoding.samples == 1)
                reference.image->setWindow(300, 400);
            if (!withWindow && encoding.samples == 1) {
                // The min-max window over every frame, found without rendering them.
                reference.image->setMinMaxWindow(0);
                double expectedCenter = 0, expectedWidth = 0, center = 0, width = 0;
                reference.image->getWindow(expectedCenter, expectedWidth);
                image.GetWindow(center, width);
                EXPECT_DOUBLE_EQ(center, expectedCenter) << label;
                EXPECT_DOUBLE_EQ(width, expectedWidth) << label;
            }
            // Last frame first, then the rest: the order frames are asked for does not matter.
            for (int frame : {static_cast<int>(kFrames) - 1, 0, 5, 1, 2, 3, 4, 6, 7, 8, 9, 10})
                EXPECT_EQ(Shown(image, frame, encoding.samples == 3), reference.Frame(frame))
                    << label << " frame " << frame;
            EXPECT_LE(image.GetRenderedFrameCount(), CDCMImageObject::kRenderedFrameLimit) << label;
            EXPECT_FALSE(image.GetBitmap(static_cast<int>(kFrames)));
        }
    }
}

// The min-max window over every frame, found one frame at a time, must be the window DCMTK finds when
// it holds every frame, whatever the samples' layout and rescaling.
TEST(MultiFrameImage, MinMaxWindowOverAllFramesMatchesForEverySampleLayout) {
    CTestFolder folder;
    struct Case {
        const char* name;
        unsigned bitsAllocated, bitsStored;
        bool isSigned;
        const char *slope, *intercept, *photometric;
        std::function<int(unsigned, unsigned, unsigned)> value;
    };
    auto ramp = [](unsigned frame, unsigned x, unsigned y) { return static_cast<int>(frame * 7 + x * 3 + y); };
    const Case cases[] = {
        {"8 bits", 8, 8, false, "", "", "", ramp},
        {"12 of 16 bits, high bits set", 16, 12, false, "", "", "",
         [](unsigned f, unsigned x, unsigned y) { return static_cast<int>(((x + y) % 2 ? 0xF000 : 0) | (f * 300 + x * 9 + y)); }},
        {"signed, rescaled", 16, 16, true, "2", "-1024", "",
         [](unsigned f, unsigned x, unsigned y) { return static_cast<int>(f * 50 + x * 3 + y) - 400; }},
        {"signed 12 bits", 16, 12, true, "", "", "",
         [](unsigned f, unsigned x, unsigned y) { return static_cast<int>(f * 100 + x * 30 + y) - 1500; }},
        {"negative slope", 16, 16, false, "-1", "100", "", ramp},
        {"fractional rescale", 16, 16, false, "0.5", "-0.3", "", ramp},
        {"MONOCHROME1", 16, 16, false, "", "", "MONOCHROME1", ramp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSyntheticImage desc = FrameRun(EXS_LittleEndianExplicit, 1, false);
        desc.bitsAllocated = c.bitsAllocated;
        desc.bitsStored = c.bitsStored;
        desc.isSigned = c.isSigned;
        desc.rescaleSlope = c.slope;
        desc.rescaleIntercept = c.intercept;
        desc.photometric = c.photometric;
        desc.pixel = [&c](unsigned frame, unsigned x, unsigned y, unsigned) { return c.value(frame, x, y); };
        const std::string path = folder.File("layout.dcm");
        ASSERT_TRUE(WriteSyntheticImage(desc, path));
        CDCMImageObject image(Utf8ToWide(path));
        ASSERT_TRUE(image.Load(image.GetFilePath()));
        ASSERT_TRUE(image.RendersFramesOnDemand());
        EXPECT_EQ(image.GetRenderedFrameCount(), 1u) << "the window needs no other frame rendered";

        Reference reference(path);
        reference.image->setMinMaxWindow(0);
        double expectedCenter = 0, expectedWidth = 0, center = 0, width = 0;
        reference.image->getWindow(expectedCenter, expectedWidth);
        image.GetWindow(center, width);
        EXPECT_DOUBLE_EQ(center, expectedCenter);
        EXPECT_DOUBLE_EQ(width, expectedWidth);
    }
}

// Operations reach the frames already rendered and the frames rendered after them alike.
TEST(MultiFrameImage, OperationsApplyToFramesRenderedLater) {
    CTestFolder folder;
    struct Operation {
        const char* name;
        std::function<void(CDCMImageObject&)> apply;
        std::function<void(Reference&)> expect;
    };
    const std::vector<Operation> operations = {
        {"flip", [](CDCMImageObject& i) { i.Flip(true); }, [](Reference& r) { r.image->flipImage(1, 0); }},
        {"turn", [](CDCMImageObject& i) { i.Rotate90(false); },
         [](Reference& r) { r.image->rotateImage(90); }},
        {"resize", [](CDCMImageObject& i) { i.Resize(9, 13); },
         [](Reference& r) { r.image.reset(r.image->createScaledImage(9ul, 13ul, 1, 0)); }},
        {"window", [](CDCMImageObject& i) { i.SetWindow(250, 180); },
         [](Reference& r) { r.image->setWindow(250, 180); }},
        {"invert", [](CDCMImageObject& i) { i.Invert(); },
         [](Reference& r) { r.image->setPolarity(EPP_Reverse); }},
    };
    for (const Encoding& encoding : kEncodings) {
        const std::string label = Name(encoding);
        const std::string path = folder.File("run.dcm");
        ASSERT_TRUE(WriteSyntheticImage(FrameRun(encoding.xfer, encoding.samples, true), path)) << label;
        CDCMImageObject image(Utf8ToWide(path));
        ASSERT_TRUE(image.Load(image.GetFilePath())) << label;
        Reference reference(path);
        reference.image->setWindow(300, 400);
        // A few frames are rendered before the operations, the others only after them.
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(image.GetBitmap(frame)) << label;
        for (const Operation& operation : operations) {
            operation.apply(image);
            operation.expect(reference);
            ASSERT_TRUE(reference.image && reference.image->getStatus() == EIS_Normal) << label;
            for (int frame : {0, 11, 2, 7, 1})
                EXPECT_EQ(Shown(image, frame, encoding.samples == 3), reference.Frame(frame))
                    << label << " after " << operation.name << " frame " << frame;
        }
        EXPECT_FLOAT_EQ(image.GetWidth(), 9);
        EXPECT_FLOAT_EQ(image.GetHeight(), 13);
        for (int frame = 0; frame < static_cast<int>(kFrames); ++frame)
            EXPECT_EQ(Shown(image, frame, encoding.samples == 3), reference.Frame(frame))
                << label << " frame " << frame;
        EXPECT_LE(image.GetRenderedFrameCount(), CDCMImageObject::kRenderedFrameLimit) << label;

        // Restoring brings every frame back to the stored pixels under the window.
        ASSERT_TRUE(image.RestoreOrientation()) << label;
        Reference restored(path);
        restored.image->setWindow(250, 180);
        for (int frame : {4, 0, 11})
            EXPECT_EQ(Shown(image, frame, encoding.samples == 3), restored.Frame(frame))
                << label << " restored frame " << frame;
    }
}

// The probe reads the values of the frame shown, wherever the geometry took its pixels.
TEST(MultiFrameImage, ProbeReadsTheCurrentFrameAfterTheGeometry) {
    CTestFolder folder;
    const std::string path = folder.File("run.dcm");
    ASSERT_TRUE(WriteSyntheticImage(FrameRun(EXS_RLELossless, 1, true), path));
    CDCMImageObject image(Utf8ToWide(path));
    ASSERT_TRUE(image.Load(image.GetFilePath()));
    image.Flip(false);
    image.Rotate90(true);
    for (unsigned frame : {9u, 0u, 4u}) {
        image.SetCurrentFrame(static_cast<int>(frame));
        auto pixels = image.GetModalityPixels();
        ASSERT_TRUE(pixels);
        ASSERT_EQ(pixels->GetWidth(), static_cast<int>(kRows));
        ASSERT_EQ(pixels->GetHeight(), static_cast<int>(kColumns));
        // A vertical flip then a turn to the left: shown (c, r) comes from stored
        // (columns - 1 - r, rows - 1 - c).
        for (int r = 0; r < pixels->GetHeight(); ++r)
            for (int c = 0; c < pixels->GetWidth(); ++c)
                ASSERT_EQ(pixels->GetValue(c, r), StoredValue(frame, kColumns - 1 - r, kRows - 1 - c, 0))
                    << "frame " << frame << " at " << c << "," << r;
    }
}

// Stepping through a long run keeps the same few frames rendered, however often it goes round.
TEST(MultiFrameImage, CineKeepsTheRenderedFramesBounded) {
    CTestFolder folder;
    const std::string path = folder.File("run.dcm");
    ASSERT_TRUE(WriteSyntheticImage(FrameRun(EXS_LittleEndianExplicit, 1, true), path));
    CDCMImageObject image(Utf8ToWide(path));
    ASSERT_TRUE(image.Load(image.GetFilePath()));
    size_t most = 0;
    for (int step = 0; step < 5 * static_cast<int>(kFrames); ++step) {
        image.NextFrame(true);
        ASSERT_TRUE(image.GetBitmap(image.GetCurrentFrame())) << step;
        most = std::max(most, image.GetRenderedFrameCount());
    }
    EXPECT_EQ(most, CDCMImageObject::kRenderedFrameLimit);
    // A released image renders again from its file when next used.
    image.ReleaseRendering();
    EXPECT_EQ(image.GetRenderedFrameCount(), 0u);
    EXPECT_TRUE(image.GetBitmap(3));
}

// A command that shows one frame has it rendered at load, and no other: under the window of the file
// or over all frames, as if the frames had come in order.
TEST(MultiFrameImage, TheFrameAskedForFirstIsTheOneRenderedAtLoad) {
    CTestFolder folder;
    const std::string path = folder.File("run.dcm");
    struct Case {
        int asked;
        int rendered; // beyond the last frame, the first is
    };
    for (bool withWindow : {true, false}) {
        ASSERT_TRUE(WriteSyntheticImage(FrameRun(EXS_LittleEndianExplicit, 1, withWindow), path));
        Reference reference(path);
        if (withWindow)
            reference.image->setWindow(300, 400);
        else
            reference.image->setMinMaxWindow(0);
        for (const Case& c : {Case{7, 7}, Case{static_cast<int>(kFrames) - 1, static_cast<int>(kFrames) - 1},
                              Case{static_cast<int>(kFrames), 0}}) {
            const std::string label = std::string(withWindow ? "window" : "min-max") + ", asked " +
                                      std::to_string(c.asked);
            CDCMImageObject image(Utf8ToWide(path));
            image.SetFirstRenderedFrame(c.asked);
            ASSERT_TRUE(image.Load(image.GetFilePath())) << label;
            EXPECT_EQ(Shown(image, c.rendered, false), reference.Frame(c.rendered)) << label;
            EXPECT_EQ(image.GetRenderedFrameCount(), 1u) << label;
            EXPECT_EQ(Shown(image, 0, false), reference.Frame(0)) << label;
        }
    }
}
