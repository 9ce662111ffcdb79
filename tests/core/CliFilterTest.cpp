#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageFilters.h"

namespace {

// An image with enough structure for every filter to change it.
bool WriteTestImage(const std::string& path) {
    CSyntheticImage desc;
    desc.columns = 13;
    desc.rows = 9;
    desc.windowCenter = "200";
    desc.windowWidth = "400";
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
        return static_cast<int>((x * 7919 + y * 104729) % 400);
    };
    return WriteSyntheticImage(desc, path);
}

std::vector<unsigned char> Pixels(const CPicture& picture) {
    const unsigned char* data = picture.GetData();
    return std::vector<unsigned char>(data, data + 3 * picture.GetWidth() * picture.GetHeight());
}

} // namespace

TEST(CliFilter, RefusesUnknownFiltersAndIterations) {
    CTestFolder folder;
    ASSERT_TRUE(WriteTestImage(folder.File("a.dcm")));
    const std::string render = "render " + Quote(folder.File("a.dcm")) + " -o " + Quote(folder.File("o.png"));
    struct Case {
        const char* filter;
        const char* says;
    } cases[] = {
        {"", "--filter needs a value"},
        {"--filter emboss", "unknown filter 'emboss'"},
        {"--filter Blur", "unknown filter"},
        {"--filter blur:2", "blur takes no iterations"},
        {"--filter dilation", "takes iterations: dilation:N"},
        {"--filter erosion:0", "1 to 100"},
        {"--filter opening:101", "1 to 100"},
        {"--filter closing:-3", "1 to 100"},
        {"--filter gradient:two", "whole number"},
        {"--filter gradient:", "whole number"},
    };
    for (const auto& c : cases) {
        const std::string arguments =
            *c.filter ? render + " " + c.filter : render + " --filter"; // a missing name ends the line
        auto result = RunCliLine(arguments);
        EXPECT_EQ(result.status, 2) << c.filter << "\n" << result.Combined();
        EXPECT_NE(result.Combined().find(c.says), std::string::npos) << c.filter << "\n" << result.Combined();
        EXPECT_FALSE(std::filesystem::exists(folder.File("o.png"))) << c.filter;
    }
    auto help = RunCliLine("--help");
    EXPECT_NE(help.Combined().find("--filter NAME"), std::string::npos);
}

// Each name runs its menu command with the menu's parameters, in order with the other operations.
TEST(CliFilter, NamesRunTheirMenuCommandsInOrder) {
    CTestFolder folder;
    ASSERT_TRUE(WriteTestImage(folder.File("a.dcm")));
    using Change = std::function<void(CDCMImageObject&)>;
    struct Case {
        const char* arguments;
        Change expected;
    } cases[] = {
        {"--filter average", [](CDCMImageObject& i) { i.Convolve(std::vector<float>(9, 0.1111f), 3, 3); }},
        {"--filter blur", [](CDCMImageObject& i) { i.Smooth(1.0f); }},
        {"--filter blur-more", [](CDCMImageObject& i) { i.Smooth(2.0f); }},
        {"--filter motion-blur",
         [](CDCMImageObject& i) { i.Convolve(std::vector<float>(9, 0.1111f), 1, 9); }},
        {"--filter gaussian-blur", [](CDCMImageObject& i) { i.Convolve(GaussianBlurKernel(), 3, 3); }},
        {"--filter sharpen", [](CDCMImageObject& i) { i.Convolve(SharpenKernel(), 3, 3); }},
        {"--filter unsharp-mask", [](CDCMImageObject& i) { i.Convolve(UnsharpMaskKernel(), 3, 3); }},
        {"--filter canny", [](CDCMImageObject& i) { i.DetectEdges(0, 1); }},
        {"--filter sobel", [](CDCMImageObject& i) { i.DetectEdges(2, 1); }},
        {"--filter laplacian", [](CDCMImageObject& i) { i.DetectEdges(3, 1); }},
        {"--filter dilation:2", [](CDCMImageObject& i) { i.Morphology(2, 2); }},
        {"--filter erosion:1", [](CDCMImageObject& i) { i.Morphology(3, 1); }},
        {"--filter opening:3", [](CDCMImageObject& i) { i.Morphology(0, 3); }},
        {"--filter closing:1", [](CDCMImageObject& i) { i.Morphology(1, 1); }},
        {"--filter gradient:100", [](CDCMImageObject& i) { i.Morphology(4, 100); }},
        {"--rotate right --filter sobel",
         [](CDCMImageObject& i) {
             i.Rotate90(false);
             i.DetectEdges(2, 1);
         }},
        {"--filter sobel --rotate right",
         [](CDCMImageObject& i) {
             i.DetectEdges(2, 1);
             i.Rotate90(false);
         }},
        {"--filter blur --window 100 100 --filter erosion:2",
         [](CDCMImageObject& i) {
             i.Smooth(1.0f);
             i.SetWindow(100, 100);
             i.Morphology(3, 2);
         }},
    };
    CDCMImageObject original(folder.WFile("a.dcm"));
    ASSERT_TRUE(original.Load(original.GetFilePath()));
    const auto unfiltered = Pixels(*original.GetBitmap(0));
    for (const auto& c : cases) {
        CDCMImageObject image(folder.WFile("a.dcm"));
        ASSERT_TRUE(image.Load(image.GetFilePath()));
        c.expected(image);
        const auto expected = Pixels(*image.GetBitmap(0));
        EXPECT_NE(expected, unfiltered) << c.arguments;

        const std::string out = folder.File("o.png");
        auto result =
            RunCliLine("render " + Quote(folder.File("a.dcm")) + " " + c.arguments + " -o " + Quote(out));
        ASSERT_EQ(result.status, 0) << c.arguments << "\n" << result.Combined();
        const CPicture picture = LoadPicture(out);
        ASSERT_TRUE(picture.IsOk()) << c.arguments;
        EXPECT_EQ(Pixels(picture), expected) << c.arguments;
    }
}

TEST(CliFilter, SaveWritesTheFilteredPixels) {
    CTestFolder folder;
    ASSERT_TRUE(WriteTestImage(folder.File("a.dcm")));
    auto result = RunCliLine("save " + Quote(folder.File("a.dcm")) + " --filter blur-more -o " +
                             Quote(folder.File("b.dcm")));
    ASSERT_EQ(result.status, 0) << result.Combined();

    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("b.dcm").c_str()).good());
    Uint16 bits = 0;
    file.getDataset()->findAndGetUint16(DCM_BitsAllocated, bits);
    EXPECT_EQ(bits, 8);

    CDCMImageObject expected(folder.WFile("a.dcm"));
    ASSERT_TRUE(expected.Load(expected.GetFilePath()));
    expected.Smooth(2.0f);
    CDCMImageObject saved(folder.WFile("b.dcm"));
    ASSERT_TRUE(saved.Load(saved.GetFilePath()));
    EXPECT_EQ(Pixels(*saved.GetBitmap(0)), Pixels(*expected.GetBitmap(0)));
}

TEST(CliFilter, SaveAfterResizeAndFilterWritesTheMatchingSpacing) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.pixelSpacing = "0.3125\\0.3125";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    auto result = RunCliLine("save " + Quote(folder.File("a.dcm")) + " --resize 128x32 --filter sharpen -o " +
                             Quote(folder.File("b.dcm")));
    ASSERT_EQ(result.status, 0) << result.Combined();

    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("b.dcm").c_str()).good());
    OFString spacing;
    ASSERT_TRUE(file.getDataset()->findAndGetOFStringArray(DCM_PixelSpacing, spacing).good());
    EXPECT_EQ(spacing, "0.625\\0.15625"); // rows 32 of 0.625 mm, columns 128 of 0.15625 mm
    Uint16 rows = 0, columns = 0;
    file.getDataset()->findAndGetUint16(DCM_Rows, rows);
    file.getDataset()->findAndGetUint16(DCM_Columns, columns);
    EXPECT_EQ(rows, 32);
    EXPECT_EQ(columns, 128);
}
