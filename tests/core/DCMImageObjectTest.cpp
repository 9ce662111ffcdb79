/*
 * Covers how the DICOM image object turns a file into a displayed picture: the window it picks and
 * keeps, the RGB bitmap and packed DIB it hands out, frame stepping, pixel spacing, orientation
 * changes with restore, inversion, resize, compressed transfer syntaxes and saving. Each test
 * writes a small synthetic DICOM file into a temporary folder and loads it through LoadImage or
 * the object's own load calls. It then checks the rendered bytes against values worked out from
 * the pixel formula, with Windowed giving the grey level a linear window should produce. Grey
 * reduces a bitmap to its first channel so two displays compare as plain byte vectors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomSeries.h"
#include "picture/Picture.h"
#include "util/Utf8.h"

namespace {

// Display value of the linear window for a stored value.
int Windowed(double v, double c, double w) {
    // low and high bound the linear ramp: values at or below low are black, values above high are
    // white, and values between scale linearly. For centre 200 and width 400, low = 0 and high =
    // 399, and v = 200 gives ((200 - 199.5)/399 + 0.5)*255 ≈ 127.8, which rounds to 128.
    const double low = c - 0.5 - (w - 1) / 2, high = c - 0.5 + (w - 1) / 2;
    if (v <= low)
        return 0;
    if (v > high)
        return 255;
    return static_cast<int>(std::lround(((v - (c - 0.5)) / (w - 1) + 0.5) * 255));
}

std::shared_ptr<CDCMImageObject> LoadImage(const std::string& path) {
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    return image->Load(image->GetFilePath()) ? image : nullptr;
}

CSyntheticImage Ramp(unsigned columns, unsigned rows) {
    CSyntheticImage desc;
    desc.columns = columns;
    desc.rows = rows;
    // 10 per column and 100 per row, so 8 by 8 spans 0..770 and 7 by 5 spans 0..460.
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
        return static_cast<int>(x * 10 + y * 100);
    };
    return desc;
}

// Reads three bytes per pixel with no row padding and keeps the first byte of each pixel, which
// for grey input equals the other two.
std::vector<unsigned char> Grey(const BitmapPtr& bitmap) {
    std::vector<unsigned char> grey;
    const unsigned char* data = bitmap->GetData();
    for (int i = 0; i < bitmap->GetWidth() * bitmap->GetHeight(); ++i)
        grey.push_back(data[3 * i]);
    return grey;
}

} // namespace

TEST(DCMImage, FirstWindowValuesBecomeTheDefault) {
    CTestFolder folder;
    auto desc = Ramp(7, 5);
    // Backslash-separated multi-valued window attributes; only the first pair, 40/350, may become
    // the default.
    desc.windowCenter = "40\\400";
    desc.windowWidth = "350\\1500";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    double c = 0, w = 0;
    image->GetWindow(c, w);
    EXPECT_DOUBLE_EQ(c, 40);
    EXPECT_DOUBLE_EQ(w, 350);
    EXPECT_TRUE(image->IsDefaultWindow());
    EXPECT_EQ(image->GetName(), L"a.dcm");
    // The bounds follow the 7 by 5 pixel grid.
    EXPECT_FLOAT_EQ(image->GetBounds().right, 7);
    EXPECT_FLOAT_EQ(image->GetBounds().bottom, 5);

    image->SetWindow(40, 2); // narrow widths are widened to 5 but remembered as asked
    image->GetWindow(c, w);
    EXPECT_DOUBLE_EQ(w, 5);
    EXPECT_FALSE(image->IsDefaultWindow());
    // Returns to the 40/350 pair read from the file.
    image->ApplyDefaultWindow();
    EXPECT_TRUE(image->IsDefaultWindow());
}

TEST(DCMImage, WindowComesFromTheSeriesWhenTheFileHasNone) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(Ramp(8, 8), folder.File("a.dcm")));
    ASSERT_TRUE(WriteSyntheticImage(Ramp(8, 8), folder.File("b.dcm")));
    CDicomSeries series;
    // Both images join the series before either loads, so loading can consult the series window.
    auto first = std::make_shared<CDCMImageObject>(folder.WFile("a.dcm"));
    auto second = std::make_shared<CDCMImageObject>(folder.WFile("b.dcm"));
    series.AddImage(first);
    series.AddImage(second);

    ASSERT_TRUE(first->EnsureLoaded());
    double c = 0, w = 0;
    first->GetWindow(c, w); // min-max window over 0..770
    EXPECT_NEAR(c, 385, 1);
    EXPECT_NEAR(w, 770, 2);
    EXPECT_FALSE(series.HasWindow());

    // Setting a window on one image publishes it to the series at width 2 as requested, not the
    // widened 5 the image itself uses.
    first->SetWindow(100, 2);
    EXPECT_TRUE(series.HasWindow());
    series.GetWindow(c, w);
    EXPECT_DOUBLE_EQ(w, 2);

    // second loads only now, after the series holds a window, and takes centre 100 from it
    // although its own file has none.
    ASSERT_TRUE(second->EnsureLoaded());
    second->GetWindow(c, w);
    EXPECT_DOUBLE_EQ(c, 100);
    // DCMTK keeps the width it was given for the rendering; the image stored the series' value.
    EXPECT_FALSE(second->IsDefaultWindow());
}

TEST(DCMImage, AutoAndDefaultWindowWithoutStoredWindow) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(Ramp(8, 8), folder.File("a.dcm")));
    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    image->ApplyDefaultWindow(); // no stored window: centre 0, width corrected to 5
    double c = -1, w = -1;
    image->GetWindow(c, w);
    EXPECT_DOUBLE_EQ(c, 0);
    EXPECT_DOUBLE_EQ(w, 5);
    // The auto window recomputes from the pixel range, returning to the min-max width seen at
    // load.
    image->ApplyAutoWindow();
    image->GetWindow(c, w);
    EXPECT_NEAR(w, 770, 2);
}

TEST(DCMImage, BitmapIsUprightForOddWidths) {
    CTestFolder folder;
    // Width 7 is odd, so any row padding left in the bitmap would shift every later row. Each
    // pixel is checked against Windowed within 1 for rounding, and R, G and B must be equal.
    auto desc = Ramp(7, 5);
    desc.windowCenter = "200";
    desc.windowWidth = "400";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    auto bitmap = image->GetBitmap(0);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->GetWidth(), 7);
    ASSERT_EQ(bitmap->GetHeight(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const unsigned char* p = bitmap->GetData() + 3 * (y * 7 + x);
            EXPECT_NEAR(p[0], Windowed(x * 10 + y * 100, 200, 400), 1) << x << "," << y;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
    // A single-frame file has no frame 1, and -1 is never valid; both give null.
    EXPECT_FALSE(image->GetBitmap(1));
    EXPECT_FALSE(image->GetBitmap(-1));
}

// A load right after LoadDataset renders the data set just read; a file changed in between is read
// again, so what is shown is the file as it is now.
TEST(DCMImage, LoadAfterLoadDatasetReadsTheFileOnlyWhenItChanged) {
    CTestFolder folder;
    auto desc = Ramp(7, 5);
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    CDCMImageObject image(folder.WFile("a.dcm"));
    ASSERT_TRUE(image.LoadDataset());
    // The static read counter shows whether EnsureLoaded opened the file again.
    unsigned long reads = CDCMImageObject::GetFileReadCount();
    ASSERT_TRUE(image.EnsureLoaded());
    // With the file unchanged, rendering reuses the data set from LoadDataset without another
    // read.
    EXPECT_EQ(CDCMImageObject::GetFileReadCount(), reads);
    EXPECT_EQ(image.GetBitmap(0)->GetWidth(), 7);

    CDCMImageObject changed(folder.WFile("a.dcm"));
    ASSERT_TRUE(changed.LoadDataset());
    ASSERT_TRUE(WriteSyntheticImage(Ramp(9, 5), folder.File("b.dcm")));
    // The rename replaces a.dcm with a 9-wide version after LoadDataset. EnsureLoaded must notice
    // the change, read exactly once more, and show width 9.
    std::filesystem::rename(folder.File("b.dcm"), folder.File("a.dcm"));
    reads = CDCMImageObject::GetFileReadCount();
    ASSERT_TRUE(changed.EnsureLoaded());
    EXPECT_EQ(CDCMImageObject::GetFileReadCount(), reads + 1);
    EXPECT_EQ(changed.GetBitmap(0)->GetWidth(), 9);
}

TEST(DCMImage, PackedDibHoldsBottomUpPaddedRowsOfTheSamePixels) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.columns = 5;
    desc.rows = 3;
    desc.samplesPerPixel = 3;
    desc.bitsAllocated = 8;
    // Sample, column and row land in the hundreds, tens and units, so x 4, y 2 gives 42, 142 and
    // 242.
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned s) {
        return static_cast<int>(s * 100 + x * 10 + y);
    };
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("rgb.dcm")));
    auto image = LoadImage(folder.File("rgb.dcm"));
    ASSERT_TRUE(image);

    auto bitmap = image->GetBitmap(0);
    ASSERT_TRUE(bitmap);
    const unsigned char* rgb = bitmap->GetData() + 3 * (2 * 5 + 4); // x 4, y 2
    EXPECT_EQ(rgb[0], 42);
    EXPECT_EQ(rgb[1], 142);
    EXPECT_EQ(rgb[2], 242);

    PackedDib dib = image->CreateDIB(0);
    const size_t stride = 16; // 5 pixels * 3 bytes, padded to 4
    // A 40-byte header followed by three padded rows: 40 + 16*3 = 88 bytes.
    ASSERT_EQ(dib.size(), 40 + stride * 3);
    CBitmapInfoHeader header;
    std::memcpy(&header, dib.data(), sizeof(header));
    EXPECT_EQ(header.size, 40u);
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.bitCount, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // DIB rows run bottom-up, so picture row y sits at stored row 2 - y. Each pixel is
            // stored blue, green, red, the reverse of the bitmap's order.
            const uint8_t* bgr = dib.data() + 40 + (2 - y) * stride + 3 * x;
            const unsigned char* expected = bitmap->GetData() + 3 * (y * 5 + x);
            EXPECT_EQ(bgr[0], expected[2]);
            EXPECT_EQ(bgr[1], expected[1]);
            EXPECT_EQ(bgr[2], expected[0]);
        }
    // A single-frame image has no frame 1, so the DIB is empty.
    EXPECT_TRUE(image->CreateDIB(1).empty());
}

TEST(DCMImage, FramesStepWithAndWithoutWrap) {
    CTestFolder folder;
    auto desc = Ramp(4, 4);
    desc.frames = 3;
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("mf.dcm")));
    auto image = LoadImage(folder.File("mf.dcm"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetFrameCount(), 3);

    // Frame 3 is past the last frame, 2; the current frame reads 0 afterwards.
    image->SetCurrentFrame(3);
    EXPECT_EQ(image->GetCurrentFrame(), 0);
    // Without wrap, stepping past either end returns false and stays put. With wrap, next from 2
    // goes to 0 and prev from 0 goes to 2, returning true.
    struct Step {
        int from;
        bool next, wrap;
        int to;
        bool result;
    } steps[] = {
        {2, true, false, 2, false},  {2, true, true, 0, true},  {1, true, false, 2, true},
        {0, false, false, 0, false}, {0, false, true, 2, true}, {2, false, false, 1, true},
    };
    for (const auto& step : steps) {
        image->SetCurrentFrame(step.from);
        bool result = step.next ? image->NextFrame(step.wrap) : image->PrevFrame(step.wrap);
        EXPECT_EQ(result, step.result) << step.from << (step.next ? " next" : " prev") << step.wrap;
        EXPECT_EQ(image->GetCurrentFrame(), step.to)
            << step.from << (step.next ? " next" : " prev") << step.wrap;
    }
}

TEST(DCMImage, PixelSpacing) {
    CTestFolder folder;
    // Only a two-valued spacing is taken; an empty or one-valued attribute falls back to 1 on both
    // axes.
    struct Case {
        const char* stored;
        float first, second;
    } cases[] = {{"0.5\\0.25", 0.5f, 0.25f},
                 {"", 1.0f, 1.0f},
                 // One value is no spacing: the other axis would have to be made up.
                 {"0.7", 1.0f, 1.0f}};
    for (const auto& c : cases) {
        auto desc = Ramp(4, 4);
        desc.pixelSpacing = c.stored;
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("s.dcm")));
        auto image = LoadImage(folder.File("s.dcm"));
        ASSERT_TRUE(image);
        auto spacing = image->GetPixelSpacing();
        EXPECT_FLOAT_EQ(spacing.first, c.first) << c.stored;
        EXPECT_FLOAT_EQ(spacing.second, c.second) << c.stored;
    }
}

TEST(DCMImage, OrientationChangesAndRestore) {
    CTestFolder folder;
    // A 3 by 2 ramp with rows 0, 10, 20 and 100, 110, 120; Grey lists them row by row as
    // original[0..5].
    auto desc = Ramp(3, 2);
    desc.windowCenter = "60";
    desc.windowWidth = "300";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    const auto original = Grey(image->GetBitmap(0));

    ASSERT_TRUE(image->Flip(true));
    auto flipped = Grey(image->GetBitmap(0));
    // A horizontal flip swaps the outer columns: new index 0 holds old index 2, and new index 3
    // holds old index 5.
    EXPECT_EQ(flipped[0], original[2]);
    EXPECT_EQ(flipped[3], original[5]);

    ASSERT_TRUE(image->RestoreOrientation());
    ASSERT_TRUE(image->Rotate90(false)); // clockwise: the first column becomes the first row, reversed
    EXPECT_EQ(image->GetWidth(), 2);
    EXPECT_EQ(image->GetHeight(), 3);
    EXPECT_FLOAT_EQ(image->GetBounds().right, 2); // drawn into turned bounds, not squeezed
    EXPECT_FLOAT_EQ(image->GetBounds().bottom, 3);
    auto turned = Grey(image->GetBitmap(0));
    // Turned row 0 starts at the bottom of the first column, original[3] (value 100), then
    // continues with original[0] (value 0).
    EXPECT_EQ(turned[0], original[3]);
    EXPECT_EQ(turned[1], original[0]);

    // Several changes are stacked before the restore, so it must undo them in combination,
    // including the file's 60/300 window.
    image->Invert();
    image->Invert();
    image->Flip(false);
    image->Resize(4, 6); // the turned image, twice as large
    EXPECT_EQ(image->GetWidth(), 4);
    ASSERT_TRUE(image->RestoreOrientation());
    EXPECT_EQ(Grey(image->GetBitmap(0)), original);
    // The bounds are the stored pixels' again; annotations go back with the picture.
    EXPECT_FLOAT_EQ(image->GetBounds().right, 3);
    EXPECT_FLOAT_EQ(image->GetBounds().bottom, 2);
    double c = 0, w = 0;
    image->GetWindow(c, w);
    EXPECT_DOUBLE_EQ(c, 60);
    EXPECT_DOUBLE_EQ(w, 300);
}

TEST(DCMImage, InvertTwiceGivesTheFirstDisplay) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(Ramp(5, 5), folder.File("a.dcm")));
    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    const auto original = Grey(image->GetBitmap(0));
    // Each grey level is mirrored to 255 - v, and a second inversion gives back the same bytes.
    image->Invert();
    auto inverted = Grey(image->GetBitmap(0));
    EXPECT_EQ(inverted[0], 255 - original[0]);
    image->Invert();
    EXPECT_EQ(Grey(image->GetBitmap(0)), original);
}

TEST(DCMImage, ResizeSetsBoundsEvenWithoutAnImage) {
    CTestFolder folder;
    auto desc = Ramp(8, 8);
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    auto image = LoadImage(folder.File("a.dcm"));
    ASSERT_TRUE(image);
    // The reported size is replaced outright, from 8 by 8 to 100 by 50.
    image->Resize(100, 50);
    EXPECT_EQ(image->GetWidth(), 100);
    EXPECT_EQ(image->GetHeight(), 50);

    CDCMImageObject missing(folder.WFile("nothing.dcm"));
    // An object whose file does not exist still takes the bounds, yet stays invalid.
    missing.Resize(100, 50);
    EXPECT_FLOAT_EQ(missing.GetBounds().right, 100);
    EXPECT_FLOAT_EQ(missing.GetBounds().bottom, 50);
    EXPECT_FALSE(missing.IsValid());
}

// Every transfer syntax reads back to the same display as the native file (JPEG baseline is lossy).
TEST(DCMImage, CompressedTransferSyntaxesDecode) {
    CTestFolder folder;
    struct Case {
        E_TransferSyntax xfer;
        unsigned bits;
        int tolerance;
    } cases[] = {
        {EXS_RLELossless, 16, 0},       {EXS_JPEGProcess14SV1, 16, 0},
        {EXS_JPEGProcess14, 8, 0},      {EXS_JPEGLSLossless, 16, 0},
        {EXS_JPEGProcess1, 8, 12},      {EXS_DeflatedLittleEndianExplicit, 16, 0},
        {EXS_BigEndianExplicit, 16, 0}, {EXS_LittleEndianImplicit, 16, 0},
    };
    // Each case writes the same picture twice, once native and once in the case's transfer syntax,
    // and compares the two displays pixel by pixel within the case tolerance.
    for (const auto& c : cases) {
        const std::string name = DcmXfer(c.xfer).getXferName();
        auto desc = Ramp(16, 8);
        desc.bitsAllocated = c.bits;
        // x*8 + y*16 stays within 0..232 for 16 by 8, so the picture fits the 8-bit cases too.
        desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
            return static_cast<int>(x * 8 + y * 16);
        };
        desc.windowCenter = "100";
        desc.windowWidth = "256";
        // Written before transferSyntax is set, so native.dcm uses the descriptor's default
        // syntax.
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("native.dcm")));
        desc.transferSyntax = c.xfer;
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("packed.dcm"))) << name;
        auto native = LoadImage(folder.File("native.dcm"));
        auto packed = LoadImage(folder.File("packed.dcm"));
        ASSERT_TRUE(native);
        ASSERT_TRUE(packed) << name;
        auto a = Grey(native->GetBitmap(0)), b = Grey(packed->GetBitmap(0));
        ASSERT_EQ(a.size(), b.size()) << name;
        // Only the lossy JPEG baseline case allows a difference of up to 12; every other syntax
        // must match exactly.
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], c.tolerance) << name << " pixel " << i;
    }
}

TEST(DCMImage, SavedFileReloadsWithTheSameDisplay) {
    CTestFolder folder;
    struct Case {
        E_TransferSyntax source;
        E_TransferSyntax saved;
    } cases[] = {{EXS_LittleEndianExplicit, EXS_LittleEndianExplicit},
                 {EXS_RLELossless, EXS_JPEGProcess14SV1}};
    // Two frames, flipped and inverted before saving. The reloaded file must display the same
    // bytes, so these changes are written into the saved pixels, and an RLE source comes back as
    // JPEG lossless.
    for (const auto& c : cases) {
        auto desc = Ramp(9, 6);
        desc.frames = 2;
        desc.windowCenter = "250";
        desc.windowWidth = "300";
        desc.transferSyntax = c.source;
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("in.dcm")));
        auto image = LoadImage(folder.File("in.dcm"));
        ASSERT_TRUE(image);
        image->Flip(true);
        image->Invert();
        const auto shown = Grey(image->GetBitmap(0));
        ASSERT_TRUE(image->Save(folder.WFile("out.dcm")));

        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(folder.File("out.dcm").c_str()).good());
        EXPECT_EQ(file.getDataset()->getOriginalXfer(), c.saved);
        auto reloaded = LoadImage(folder.File("out.dcm"));
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->GetFrameCount(), 2); // every frame of the source is kept
        EXPECT_EQ(Grey(reloaded->GetBitmap(0)), shown);
    }
}

TEST(DCMImage, SaveFailsForAnImageThatIsNotLoaded) {
    CTestFolder folder;
    // The object was never loaded and its file does not exist, so Save must fail and leave no
    // output file behind.
    CDCMImageObject image(folder.WFile("none.dcm"));
    EXPECT_FALSE(image.Save(folder.WFile("out.dcm")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.dcm")));
}
