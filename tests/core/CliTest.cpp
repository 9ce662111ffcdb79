/*
 * Runs velmora-cli end to end to check its argument handling, its picture output and its DICOM
 * saving. Each test writes synthetic DICOM files into a temporary folder and runs a quoted command
 * line through RunCliLine. It then checks the exit status, a fragment of the printed text, or the
 * written file read back through DCMTK or LoadPicture. Status 0 means success, 2 a usage error and
 * 1 a failure on the input, and the last test points XDG_CONFIG_HOME at the folder so that a
 * preset list written there is the one read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"

// Each argument line is paired with its status and a message fragment. A missing or unreadable
// file ends with status 1, as does an absent frame. Bad options, non-finite window values, an
// unknown picture extension, any option given twice, and a save of a frame other than the first
// all end with status 2.
TEST(Cli, UsageAndExitStatuses) {
    CTestFolder folder;
    CSyntheticImage desc;
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    // A file of plain text must be refused the same way as a missing one.
    WriteBytes(folder.File("junk.dcm"), "not an image");
    const std::string out = Quote(folder.File("out.png"));
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"--help", 0, "Usage: velmora-cli"},
        {"", 2, "Usage"},
        {"frobnicate", 2, "unknown command"},
        {"render", 2, "no input file"},
        {"render " + Quote(folder.File("a.dcm")), 2, "no output file"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --flip x", 2, "--flip takes h or v"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --window 40", 2,
         "--window needs a value"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --window 40 wide", 2, "takes a number"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --resize 0x5", 2, "--resize"},
        {"render " + Quote(folder.File("junk.dcm")) + " -o " + out, 1, "could not open"},
        {"render " + Quote(folder.File("missing.dcm")) + " -o " + out, 1, "could not open"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --frame 3", 1, "no frame 3"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + Quote(folder.File("out.xyz")), 2,
         "picture format: bmp, gif, jpg, jpeg, png, tif, tiff, not"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --window nan 400", 2, "takes a number"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --window 40 inf", 2, "takes a number"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " -o " + Quote(folder.File("b.png")), 2,
         "-o is given more than once"},
        {"render " + Quote(folder.File("a.dcm")) + " -o " + out + " --frame 0 --frame 0", 2,
         "--frame is given more than once"},
        {"export " + Quote(folder.File("a.dcm")) + " --out " + Quote(folder.File("x")) + " -o " +
             Quote(folder.File("y")),
         2, "--out is given more than once"},
        {"video " + Quote(folder.File("a.dcm")) + " --out " + out + " --fps 5 --fps 6", 2,
         "--fps is given more than once"},
        {"save " + Quote(folder.File("a.dcm")) + " -o " + Quote(folder.File("o.dcm")) + " --frame 1", 2,
         "first frame"},
    };
    for (const auto& c : cases) {
        auto result = RunCliLine(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.Combined();
        EXPECT_NE(result.Combined().find(c.says), std::string::npos) << c.arguments << "\n"
                                                                     << result.Combined();
    }
}

TEST(Cli, RenderAppliesOperationsInOrder) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.columns = 6;
    desc.rows = 4;
    // Values rise by 100 per column, from 0 at the left to 500 at the right, so a 250/500 window
    // spreads them over the display range.
    desc.pixel = [](unsigned, unsigned x, unsigned, unsigned) { return static_cast<int>(x * 100); };
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));

    auto result = RunCliLine("render " + Quote(folder.File("a.dcm")) +
                             " --window 250 500 --flip h --rotate right -o " + Quote(folder.File("out.bmp")));
    ASSERT_EQ(result.status, 0) << result.Combined();
    const CPicture picture = LoadPicture(folder.File("out.bmp"));
    ASSERT_TRUE(picture.IsOk());
    // A quarter turn of the 6 by 4 image swaps its sides to 4 by 6.
    EXPECT_EQ(picture.GetWidth(), 4);
    EXPECT_EQ(picture.GetHeight(), 6);
    // Flipped, the brightest column is on the left; turned clockwise it becomes the top row.
    EXPECT_GT(picture.GetRed(0, 0), 200);
    // After the flip and the clockwise turn, (0,5) holds a pixel from the source's left column,
    // whose value is 0.
    EXPECT_LT(picture.GetRed(0, 5), 30);

    // Only the width is checked, so the lossy formats pass too; bmp was already checked above.
    for (const char* ext : {"png", "jpg", "gif", "tif"}) {
        const std::string out = folder.File(std::string("o.") + ext);
        ASSERT_EQ(
            RunCliLine("render " + Quote(folder.File("a.dcm")) + " --invert --resize 12x8 -o " + Quote(out))
                .status,
            0)
            << ext;
        const CPicture written = LoadPicture(out);
        ASSERT_TRUE(written.IsOk()) << ext;
        EXPECT_EQ(written.GetWidth(), 12) << ext;
    }
}

TEST(Cli, SaveWritesAReadableDicomFile) {
    CTestFolder folder;
    CSyntheticImage desc;
    // The input is stored RLE lossless, but the saved file is expected in the JPEG lossless
    // process 14 SV1 syntax.
    desc.transferSyntax = EXS_RLELossless;
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    auto result =
        RunCliLine("save " + Quote(folder.File("a.dcm")) + " --flip v -o " + Quote(folder.File("b.dcm")));
    ASSERT_EQ(result.status, 0) << result.Combined();
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("b.dcm").c_str()).good());
    EXPECT_EQ(file.getDataset()->getOriginalXfer(), EXS_JPEGProcess14SV1);
}

// A resized image is saved with its stored values scaled (OpenCV's work, done by velmora-cli-all),
// not as 8-bit display values.
TEST(Cli, SaveOfAResizedImageKeepsItsStoredValues) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.columns = 6;
    desc.rows = 4;
    // Values rise by 1000 per column, reaching 5000 at the right edge, well past 255.
    desc.pixel = [](unsigned, unsigned x, unsigned, unsigned) { return static_cast<int>(x * 1000); };
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    auto result = RunCliLine("save " + Quote(folder.File("a.dcm")) + " --resize 12x8 -o " +
                             Quote(folder.File("b.dcm")));
    ASSERT_EQ(result.status, 0) << result.Combined();
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("b.dcm").c_str()).good());
    Uint16 bits = 0, rows = 0, columns = 0;
    file.getDataset()->findAndGetUint16(DCM_BitsAllocated, bits);
    file.getDataset()->findAndGetUint16(DCM_Rows, rows);
    file.getDataset()->findAndGetUint16(DCM_Columns, columns);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(columns, 12);
    // With 12 columns after the resize, index 11 is the last pixel of the first row.
    const Uint16* values = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetUint16Array(DCM_PixelData, values).good());
    EXPECT_GT(values[11], 4000); // the right edge keeps a value far past 8 bits
}

TEST(Cli, DemoWritesTheStudySet) {
    CTestFolder folder;
    auto result = RunCliLine("demo " + Quote(folder.File("demo")));
    ASSERT_EQ(result.status, 0) << result.Combined();
    // The demo folder must hold 142 regular files in all, at any depth.
    int files = 0;
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder.File("demo")))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 40 + 32 + 28 + 40 + 2);
    // Six of the written images, one from each series named, must each render with status 0.
    for (const char* image :
         {"demo/ct-head/1-axial/IM0001", "demo/ct-head/2-coronal/IM0001", "demo/ct-head/3-sagittal/IM0001",
          "demo/ct-head/4-prior-axial/IM0001", "demo/xa-cine/CINE0001", "demo/sc-colour/SC0001"})
        EXPECT_EQ(
            RunCliLine("render " + Quote(folder.File(image)) + " -o " + Quote(folder.File("x.png"))).status,
            0)
            << image;
}

TEST(Cli, PresetAppliesTheWindowOfTheUsersPresetList) {
    CTestFolder folder;
    CSyntheticImage desc;
    // Values x*40+y vary by both column and row, so a different window would give different bytes.
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) { return static_cast<int>(x * 40 + y); };
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    std::filesystem::create_directories(folder.Path() / "config" / "Velmora");
    // The preset list goes where the command finds it once XDG_CONFIG_HOME points at the config
    // folder.
    WriteBytes(folder.File("config/Velmora/windowlevels.xml"),
               "<?xml version=\"1.0\"?>\r\n<WINDOWLEVEL>\r\n<PRESET name=\"Narrow Test\" center=\"700.00\" "
               "width=\"300.00\"/>\r\n</WINDOWLEVEL>\r\n");
    // The assignment goes in front of the command in the shell line, so it holds only for the runs
    // given env; the --window run is made without it.
    const std::string env = "XDG_CONFIG_HOME=" + Quote(folder.File("config")) + " ";
    const std::string input = Quote(folder.File("a.dcm"));

    // The preset is named in lower case and must still find 'Narrow Test'.
    auto byPreset =
        RunCliLine("render " + input + " --preset 'narrow test' -o " + Quote(folder.File("p.png")), env);
    ASSERT_EQ(byPreset.status, 0) << byPreset.Combined();
    ASSERT_EQ(RunCliLine("render " + input + " --window 700 300 -o " + Quote(folder.File("w.png"))).status,
              0);
    // The same window, reached by preset and by numbers, must give identical PNG bytes.
    EXPECT_EQ(ReadBytes(folder.File("p.png")), ReadBytes(folder.File("w.png")));

    auto unknown = RunCliLine("render " + input + " --preset Brain -o " + Quote(folder.File("x.png")), env);
    // An unknown preset fails with status 1 and lists the presets that are known.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.Combined().find("known: Narrow Test"), std::string::npos) << unknown.Combined();
}
