/*
 * Runs the command-line "export" and "video" commands through RunCliWords on a two-patient fixture
 * and checks what ends up on disk. File listings come from ListFiles, so they are sorted relative
 * paths of regular files only, and each case writes to a folder of its own. Status 0 is success, 2
 * is a refused command line, and 1 is a failure once the arguments were accepted, as the refusal
 * cases pin down. Videos are read back with ReadVideo to check codec, size, rate and packet count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "ExportTestSupport.h"
#include "TestFolder.h"
#include "imaging/PackedDib.h"

namespace {

using Files = std::vector<std::string>;

// Writes the two-patient fixture below `folder`/in; the patients are written P2 first so that the
// command's ascending order is what makes P1's first image the current one.
void WriteFixture(const CTestFolder& folder) {
    std::vector<CExportFixtureFile> files = TwoPatientFiles();
    for (auto& file : files)
        file.name = (file.name.compare(0, 2, "p2") == 0 ? "a/" : "b/") + file.name;
    ASSERT_TRUE(WriteAndScan(folder, files));
}

} // namespace

TEST(ExportCommand, ExportsTheChosenSourceLikeTheDialog) {
    CTestFolder folder;
    WriteFixture(folder);
    const std::string in = folder.File("in");
    // The fixture's description "AX T1/FS" comes out as "AX T1FS", so a slash in a description
    // never adds a folder level.
    const std::string series = "Patient-P1/Study-1[20120101]/Series-1-AX T1FS/";
    struct Case {
        std::vector<std::string> options;
        Files written;
    };
    // With no --source only the current image, P1's IM1, is written; "all" with --frames gives
    // eight files because IM6 has two frames.
    const std::vector<Case> cases = {
        {{}, {"IM1.png"}},
        {{"--format", "bmp", "--frames"}, {"IM1-Frame1.bmp"}},
        {{"--source", "series", "--format", "tif"}, {"IM1.tif", "IM2.tif"}},
        {{"--source", "patient", "--subfolders", "--format", "gif"},
         {series + "IM1.gif", series + "IM2.gif", "Patient-P1/Study-1[20120101]/Series-2-COR/IM3.gif",
          "Patient-P1/Study-1[20120101]/Series-2-COR/IM7.gif",
          "Patient-P1/Study-2[20120202]/Series-1-SAG/IM4.gif"}},
        {{"--source", "all", "--frames", "--format", "jpg"},
         {"IM1-Frame1.jpg", "IM2-Frame1.jpg", "IM3-Frame1.jpg", "IM4-Frame1.jpg", "IM5-Frame1.jpg",
          "IM6-Frame1.jpg", "IM6-Frame2.jpg", "IM7-Frame1.jpg"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string out = folder.File("out" + std::to_string(run++) + "/new"); // created on the way
        std::vector<std::string> words = {"export", in, "--out", out};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const CCliRun result = RunCliWords(words);
        EXPECT_EQ(result.status, 0) << result.Combined();
        // run has already been incremented, so the message shows the case's position counting from
        // 1.
        EXPECT_EQ(ListFiles(out), c.written) << run;
    }
    // A single file is its own current image.
    const CCliRun single = RunCliWords({"export", folder.File("in/b/p1/IM4"), "--out", folder.File("one")});
    EXPECT_EQ(single.status, 0) << single.Combined();
    EXPECT_EQ(ListFiles(folder.File("one")), Files{"IM4.png"});
}

TEST(ExportCommand, RefusesWhatItCannotDo) {
    CTestFolder folder;
    WriteFixture(folder);
    const std::string in = folder.File("in");
    const std::string out = folder.File("out");
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    // Usage errors end with 2: a missing --out or input, two inputs, an unknown option, format,
    // source or codec, and an --fps of 101 or not a number. Only an input that does not exist gets
    // past the arguments and ends with 1.
    const std::vector<Case> cases = {
        {{"export", in}, 2},
        {{"export", "--out", out}, 2},
        {{"export", in, "--out", out, "--format", "wmf"}, 2},
        {{"export", in, "--out", out, "--source", "everything"}, 2},
        {{"export", in, "--out", out, "--bogus"}, 2},
        {{"export", in, in, "--out", out}, 2},
        {{"export", folder.File("missing.dcm"), "--out", out}, 1},
        {{"video", in}, 2},
        {{"video", in, "--out", out + "/v.avi", "--fps", "101"}, 2},
        {{"video", in, "--out", out + "/v.avi", "--fps", "ten"}, 2},
        {{"video", in, "--out", out + "/v.avi", "--codec", "IV50"}, 2},
        {{"video", folder.File("missing.dcm"), "--out", out + "/v.avi"}, 1},
    };
    for (const Case& c : cases) {
        const CCliRun result = RunCliWords(c.words);
        EXPECT_EQ(result.status, c.status) << c.words.size() << ": " << result.Combined();
        // Every refusal, whatever its status, must say something on the error stream.
        EXPECT_FALSE(result.err.empty());
    }
    // ListFiles gives an empty list for a folder that was never created, so this holds whether or
    // not out exists: no case may write anything.
    EXPECT_TRUE(ListFiles(out).empty());
    // A destination that is a file cannot be written into.
    WriteBytes(folder.File("file"), "x");
    const CCliRun blocked = RunCliWords({"export", in, "--out", folder.File("file")});
    EXPECT_EQ(blocked.status, 1);
    // Only the start of the message is matched through find, so the wording after it may change.
    EXPECT_NE(blocked.err.find("You must have write permission"), std::string::npos) << blocked.err;
}

TEST(VideoCommand, WritesTheChosenFramesAtTheChosenRate) {
    CTestFolder folder;
    WriteFixture(folder);
    const std::string in = folder.File("in");
    struct Case {
        std::vector<std::string> options;
        size_t frames;
        AVRational rate;
        AVCodecID codec;
    };
    // The default is the current image alone at 25 frames per second in raw video. An --fps of 0
    // is accepted and gives 1 frame per second. The study source gives 4 frames because P1's study
    // 1 holds IM1, IM2, IM3 and IM7.
    const std::vector<Case> cases = {
        {{}, 1, {25, 1}, AV_CODEC_ID_RAWVIDEO},
        {{"--source", "all", "--fps", "10"}, 7, {10, 1}, AV_CODEC_ID_RAWVIDEO},
        {{"--source", "all", "--frames", "--fps", "0"}, 8, {1, 1}, AV_CODEC_ID_RAWVIDEO},
        {{"--source", "study", "--codec", "mjpeg"}, 4, {25, 1}, AV_CODEC_ID_MJPEG},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string path = folder.File("videos/v" + std::to_string(run++) + ".avi");
        std::vector<std::string> words = {"video", in, "--out", path};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const CCliRun result = RunCliWords(words);
        ASSERT_EQ(result.status, 0) << result.Combined();
        const VideoFacts facts = ReadVideo(path);
        ASSERT_TRUE(facts.opened) << path;
        EXPECT_EQ(facts.codec, c.codec);
        // Every fixture image is 6 by 4 pixels, so every video has that size whatever the source.
        EXPECT_EQ(facts.width, 6);
        EXPECT_EQ(facts.height, 4);
        EXPECT_EQ(av_cmp_q(facts.rate, c.rate), 0) << run;
        // ReadVideo records one size per packet it reads, so the packet count stands for the frame
        // count.
        EXPECT_EQ(facts.packetSizes.size(), c.frames) << run;
    }
}
