/*
 * Checks velmora-cli's --filter option against the program's own image filters. Each test writes a
 * synthetic DICOM into a temporary folder and runs the command line through RunCliLine. It then
 * compares the output with pixels computed in-process, either by running the Filter menu command
 * on a document or by applying filter table entries and image operations directly to a
 * CDCMImageObject. Bad filter options must exit with status 2 and write nothing, and saved DICOM
 * files are read back through DCMTK to check bit depth, size and pixel spacing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "DocumentTestSupport.h"
#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "app/MenuResource.h"
#include "app/SyntheticDicom.h"
#include "document/CommandRouter.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "imaging/FilterTable.h"

namespace {

// An image with enough structure for every filter to change it.
bool WriteTestImage(const std::string& path) {
    // The modulo keeps values in 0 to 399, which the 200/400 window covers whole. Neighbouring
    // pixels differ by large steps: (1,0) gives 7919 % 400 = 319 and (0,1) gives 104729 % 400 =
    // 329.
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
    // Copies three bytes per pixel, so the 13 by 9 test image gives 351 bytes. Vectors compare
    // element by element, which makes EXPECT_EQ an exact pixel match.
    return std::vector<unsigned char>(data, data + 3 * picture.GetWidth() * picture.GetHeight());
}

// The commands of the Filter menu, wherever they sit in its sub-menus.
std::vector<unsigned> FilterMenuCommands() {
    // Only the top-level entries of menu resource 129 are searched here; CollectMenuCommands walks
    // the sub-menus under the Filter entry. If no entry matches, the empty list fails the size
    // check in the test below.
    for (const CMenuEntry& menu : GetMenuResource(129).items)
        if (menu.text == L"Fi&lter")
            return CollectMenuCommands(menu);
    return {};
}

} // namespace

// Each bad --filter value must end with status 2, a message naming the problem and no output file.
// Names match case-sensitively, so 'Blur' is refused. An iteration count must be a whole number
// from 1 to 100, given only to filters that take one.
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
        // All cases share one output path, so a case that wrote o.png would also fail every case
        // after it.
        EXPECT_FALSE(std::filesystem::exists(folder.File("o.png"))) << c.filter;
    }
    auto help = RunCliLine("--help");
    EXPECT_NE(help.Combined().find("--filter NAME"), std::string::npos);
}

// Every filter of the menu, run as a menu command of a document, gives the pixels that its
// command-line name gives to a rendered picture.
TEST(CliFilter, EachMenuFilterAndItsCommandLineNameGiveTheSamePixels) {
    CTestFolder folder;
    ASSERT_TRUE(WriteTestImage(folder.File("a.dcm")));
    CDCMImageObject original(folder.WFile("a.dcm"));
    ASSERT_TRUE(original.Load(original.GetFilePath()));
    const auto unfiltered = Pixels(*original.GetBitmap(0));
    const std::string help = RunCliLine("--help").Combined();

    const std::vector<unsigned> menu = FilterMenuCommands();
    // The menu must list as many commands as the filter table holds.
    ASSERT_EQ(menu.size(), GetImageFilters().size());
    for (unsigned id : menu) {
        const CImageFilter* filter = FindImageFilter(id);
        ASSERT_NE(filter, nullptr) << "menu command " << id;
        // Looking a filter up by its command-line name must give the same table entry as looking
        // it up by menu command.
        EXPECT_EQ(FindImageFilter(filter->name), filter) << filter->name;
        EXPECT_NE(help.find(filter->name), std::string::npos) << filter->name;

        CFakeDialogService dialogs;
        // The dialog answers 3 iterations, the same count the command line gets as ':3' below, so
        // both paths run the filter equally often.
        dialogs.iterations = 3;
        CVelmoraDoc document;
        CCommandRouter router{{&document}};
        ASSERT_TRUE(document.OnOpenDocument(folder.WFile("a.dcm")));
        ASSERT_TRUE(router.Execute(id)) << filter->name;
        // A filter that asks for iterations must prompt exactly once, logged as 'iterations:' plus
        // its count title, or nothing after the colon when that title is null. Any other filter
        // must not prompt at all.
        const std::vector<std::wstring> asked = {L"iterations:" +
                                                 std::wstring(filter->countTitle ? filter->countTitle : L"")};
        EXPECT_EQ(dialogs.log, filter->AsksIterations() ? asked : std::vector<std::wstring>())
            << filter->name;
        const auto fromMenu = Pixels(*document.GetCurrentImage()->GetBitmap(0));
        // If a filter left the image unchanged, the pixel match below would prove nothing.
        EXPECT_NE(fromMenu, unfiltered) << filter->name;

        const std::string name = std::string(filter->name) + (filter->AsksIterations() ? ":3" : "");
        const std::string out = folder.File("o.png");
        auto result =
            RunCliLine("render " + Quote(folder.File("a.dcm")) + " --filter " + name + " -o " + Quote(out));
        ASSERT_EQ(result.status, 0) << name << "\n" << result.Combined();
        const CPicture picture = LoadPicture(out);
        ASSERT_TRUE(picture.IsOk()) << name;
        // PNG is lossless, so the rendered bytes must equal the menu's bytes exactly.
        EXPECT_EQ(Pixels(picture), fromMenu) << name;
    }
}

// Filters run in order with the other operations, each on the result of the one before.
TEST(CliFilter, OperationsRunInTheOrderGiven) {
    CTestFolder folder;
    ASSERT_TRUE(WriteTestImage(folder.File("a.dcm")));
    // Builds each expected result in-process by applying the listed changes, in order, to a
    // freshly loaded image. Iterations default to 1.
    const auto filter = [](const char* name, int iterations = 1) {
        return [=](CDCMImageObject& image) { FindImageFilter(name)->apply(image, iterations); };
    };
    const auto rotateRight = [](CDCMImageObject& image) { image.Rotate90(false); };
    using Change = std::function<void(CDCMImageObject&)>;
    struct Case {
        const char* arguments;
        std::vector<Change> expected;
    } cases[] = {
        {"--rotate right --filter sobel", {rotateRight, filter("sobel")}},
        {"--filter sobel --rotate right", {filter("sobel"), rotateRight}},
        {"--filter blur --window 100 100 --filter erosion:2",
         {filter("blur"), [](CDCMImageObject& i) { i.SetWindow(100, 100); }, filter("erosion", 2)}},
    };
    // The image is reloaded for every case, so changes from an earlier case never carry over.
    for (const auto& c : cases) {
        CDCMImageObject image(folder.WFile("a.dcm"));
        ASSERT_TRUE(image.Load(image.GetFilePath()));
        for (const auto& change : c.expected)
            change(image);
        const auto expected = Pixels(*image.GetBitmap(0));

        const std::string out = folder.File("o.png");
        auto result =
            RunCliLine("render " + Quote(folder.File("a.dcm")) + " " + c.arguments + " -o " + Quote(out));
        ASSERT_EQ(result.status, 0) << c.arguments << "\n" << result.Combined();
        const CPicture picture = LoadPicture(out);
        ASSERT_TRUE(picture.IsOk()) << c.arguments;
        // The first two cases hold the same two operations in opposite order, and each must match
        // its own order.
        EXPECT_EQ(Pixels(picture), expected) << c.arguments;
    }
}

// blur-more on the command line must give the same pixels as Smooth(2.0f) on the loaded image, and
// the saved file must hold 8 bits allocated.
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
    // Resizing to 128 columns by 32 rows scales the two axes differently. The expected 0.625 is
    // 0.3125 doubled and 0.15625 is 0.3125 halved, and the sharpen filter run after the resize
    // must leave that spacing in place.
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
