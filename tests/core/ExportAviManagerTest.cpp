/*
 * Tests the video export: DICOM fixtures are written into a temporary folder and scanned into a
 * container, exported with CExportAviManager, and the resulting AVI is read back through ReadVideo
 * to check its codec, size, rate, duration, packet sizes and top-left pixel. Lower down, CAvi is
 * driven directly to show which packed DIB frames AddFrame refuses, and the factory is run with
 * the dialog's choices. The two-step path is also covered, where Plan runs on the document's
 * thread, DetachPlan follows, and WritePlan writes the file. Failure paths cover a file-size limit
 * in a forked child and a cancel before any frame.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ExportTestSupport.h"
#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "export/Avi.h"
#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"
#include "export/VLExportFactory.h"
#include "imaging/CommonImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/VLImportFactory.h"
#include "util/TaskControl.h"
#include "util/Utf8.h"

namespace {

// Builds IM1..IMn with one shared spec, so they scan as one series of `images` single-frame images
// of columns x rows, which the series cases count as one frame each.
std::vector<CExportFixtureFile> OneSeries(unsigned images, unsigned columns, unsigned rows) {
    std::vector<CExportFixtureFile> files;
    for (unsigned i = 1; i <= images; ++i)
        files.push_back(
            {"IM" + std::to_string(i), ExportSpec("P", "1", "20120101", 1, "S", 1, columns, rows)});
    return files;
}

} // namespace

TEST(ExportAviManager, WritesOneVideoFramePerImageFrame) {
    CTestFolder folder;
    auto files = OneSeries(20, 10, 8);
    // A three-frame file under a second patient, "Q", which the scan puts at patient index 1
    // below.
    files.push_back({"multi/CT001", ExportSpec("Q", "1", "20120101", 1, "S", 3, 10, 8)});
    auto container = WriteAndScan(folder, files);
    ASSERT_TRUE(container);
    CDCMImageObject* multi = container->GetPatient(1)->GetStudy(0)->GetSeries(0)->GetImage(0, true);
    ASSERT_TRUE(multi);
    // Every raw frame must be one packet of this padded row stride times the 8 rows.
    const int stride = static_cast<int>(DibRowStride(10));
    struct Case {
        CBaseObject* current;
        int source;
        bool separateFrames;
        int fps;
        size_t frames;
        AVRational rate;
    };
    // Traced: the series gives 20 frames; the multi-frame image gives 1 frame unless separate
    // frames are asked for, then 3; all patients give 20 + 3 = 23; a source of 7 matches nothing,
    // so Export fails with 0 frames and the rate is never checked.
    const std::vector<Case> cases = {
        {nullptr, EXPORT_CURRENT_SERIES, true, 25, 20, {25, 1}},
        {multi, EXPORT_CURRENT_IMAGE, false, 25, 1, {25, 1}},
        {multi, EXPORT_CURRENT_IMAGE, true, 10, 3, {10, 1}},
        {multi, EXPORT_ALL_PATIENTS, true, 5, 23, {5, 1}},
        {multi, EXPORT_CURRENT_IMAGE, true, 0, 3, {1, 1}}, // a rate of 0 is written as 1
        {multi, 7, true, 25, 0, {0, 1}},
    };
    // Numbers the outputs video0..video5, so the series case is video0, which is read again after
    // the loop.
    int run = 0;
    for (const Case& c : cases) {
        if (c.current)
            container->SetCurrent(c.current);
        const std::string path = folder.File("out/video" + std::to_string(run++) + ".avi");
        CExportAviManager manager(Utf8ToWide(path), c.separateFrames, c.fps);
        // Export reports success exactly when at least one frame was written; `run` is already
        // incremented, so the message names the case 1-based.
        EXPECT_EQ(manager.Export(c.source, container.get()), c.frames > 0) << run;
        EXPECT_EQ(manager.GetWrittenFrames(), static_cast<int>(c.frames));
        if (c.frames == 0) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "a video without frames is not left behind";
            continue;
        }
        const VideoFacts facts = ReadVideo(path);
        ASSERT_TRUE(facts.opened) << path;
        EXPECT_EQ(facts.codec, AV_CODEC_ID_RAWVIDEO);
        EXPECT_EQ(facts.width, 10);
        EXPECT_EQ(facts.height, 8);
        EXPECT_EQ(av_cmp_q(facts.rate, c.rate), 0) << facts.rate.num << "/" << facts.rate.den;
        // Duration is frames times den/num, e.g. 20 * 1 / 25 = 0.8 s, or 3 * 1 / 1 = 3 s for the
        // zero rate.
        EXPECT_NEAR(facts.seconds, double(c.frames) * c.rate.den / c.rate.num, 1e-6);
        EXPECT_EQ(facts.packetSizes, std::vector<int>(c.frames, stride * 8));
    }
    // The series of 20 lasts 0.8 s and its frames are upright: the top-left pixel is the image's.
    const VideoFacts series = ReadVideo(folder.File("out/video0.avi"));
    EXPECT_NEAR(series.seconds, 0.8, 1e-6);
    const BitmapPtr first =
        container->GetPatient(0)->GetStudy(0)->GetSeries(0)->GetImage(0, true)->GetBitmap(0);
    ASSERT_TRUE(first);
    // The read-back pixel is in blue, green, red order, so index 2 is red and index 0 is blue.
    EXPECT_EQ(series.topLeft[2], first->GetRed(0, 0));
    EXPECT_EQ(series.topLeft[0], first->GetBlue(0, 0));
    // Without a top/bottom difference a vertically flipped video would pass the checks above.
    EXPECT_NE(first->GetRed(0, 0), first->GetRed(0, 7)) << "the fixture must tell top from bottom";
}

// The second image, 40x30, must be scaled to the first one's 511x3 size rather than change the
// stream size.
TEST(ExportAviManager, RowsArePaddedAndLaterSizesScaledToTheFirst) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, {{"IM1", ExportSpec("P", "1", "20120101", 1, "S", 1, 511, 3)},
                                           {"IM2", ExportSpec("P", "1", "20120101", 1, "S", 1, 40, 30)}});
    ASSERT_TRUE(container);
    const std::string path = folder.File("video.avi");
    CExportAviManager manager(Utf8ToWide(path), true, 25);
    ASSERT_TRUE(manager.Export(EXPORT_CURRENT_SERIES, container.get()));
    const VideoFacts facts = ReadVideo(path);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.width, 511);
    EXPECT_EQ(facts.height, 3);
    // 511 pixels at 3 bytes are 1533 bytes, padded to the next multiple of 4, 1536, for each of 3
    // rows in both packets.
    EXPECT_EQ(facts.packetSizes, (std::vector<int>{1536 * 3, 1536 * 3}));
}

TEST(ExportAviManager, EncodersWriteFramesOfTheStreamSize) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, OneSeries(4, 32, 24));
    ASSERT_TRUE(container);
    const BitmapPtr topLeft =
        container->GetPatient(0)->GetStudy(0)->GetSeries(0)->GetImage(0, true)->GetBitmap(0);
    ASSERT_TRUE(topLeft);
    // A gap above 100 between top and bottom greens makes the tolerance of 24 below still reject
    // an upside-down frame from a lossy encoder.
    ASSERT_GT(std::abs(topLeft->GetGreen(0, 0) - topLeft->GetGreen(0, 23)), 100);
    const std::vector<std::wstring> codecs = CAvi::GetAvailableCodecs();
    ASSERT_FALSE(codecs.empty());
    // The uncompressed "dib" codec is expected first in the list.
    EXPECT_EQ(codecs[0], L"dib");
    for (const std::wstring& codec : codecs) {
        const std::string path = folder.File("video-" + WideToUtf8(codec) + ".avi");
        CExportAviManager manager(Utf8ToWide(path), true, 12, codec);
        ASSERT_TRUE(manager.Export(EXPORT_CURRENT_SERIES, container.get())) << WideToUtf8(codec);
        const VideoFacts facts = ReadVideo(path);
        ASSERT_TRUE(facts.opened) << WideToUtf8(codec);
        EXPECT_EQ(facts.width, 32);
        EXPECT_EQ(facts.height, 24);
        EXPECT_EQ(av_cmp_q(facts.rate, AVRational{12, 1}), 0) << WideToUtf8(codec);
        EXPECT_EQ(facts.packetSizes.size(), 4u) << WideToUtf8(codec);
        // Upright within what the encoder loses: the bottom-left pixel is far from the top-left one.
        EXPECT_NEAR(facts.topLeft[1], topLeft->GetGreen(0, 0), 24) << WideToUtf8(codec);
    }
    // A codec the build does not have writes nothing.
    CExportAviManager unknown(folder.WFile("unknown.avi"), true, 12, L"IV50");
    EXPECT_FALSE(unknown.Export(EXPORT_CURRENT_SERIES, container.get()));
    EXPECT_FALSE(std::filesystem::exists(folder.File("unknown.avi")));
}

TEST(ExportAviManager, PicturesAndBrokenFramesAddNothing) {
    CTestFolder folder;
    CPicture source(5, 3);
    ASSERT_TRUE(SavePicture(source, folder.File("pic.png").c_str()));
    auto picture = GetImportFactory()->OpenPictureFile(folder.WFile("pic.png"));
    ASSERT_TRUE(picture);
    CExportAviManager manager(folder.WFile("deep/er/video.avi"), true, 25);
    // A picture file is not a DICOM image, so it yields no frame and the export reports failure.
    EXPECT_FALSE(manager.Export(EXPORT_CURRENT_IMAGE, picture.get()));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("deep/er"))) << "the folder is created";
    EXPECT_FALSE(std::filesystem::exists(folder.File("deep/er/video.avi")));

    CAvi avi(folder.WFile("mangled.avi"), 25, L"dib");
    // AddFrame is refused until Open has succeeded.
    EXPECT_FALSE(avi.AddFrame(PackedDib(100, 0))) << "not open";
    ASSERT_TRUE(avi.Open());
    CBitmapInfoHeader header;
    header.width = 4;
    header.height = 2;
    auto dibOf = [](const CBitmapInfoHeader& h, size_t pixels) {
        PackedDib dib(sizeof(h) + pixels);
        std::memcpy(dib.data(), &h, sizeof(h));
        return dib;
    };
    // Each variant keeps the 4x2 size and breaks one field: bit depth, row direction or a width of
    // 2^30.
    CBitmapInfoHeader eightBit = header, negative = header, huge = header;
    eightBit.bitCount = 8;
    negative.height = -2;
    huge.width = 1 << 30;
    // Refused in turn: empty data, 39 bytes, a header followed by 23 pixel bytes (one short of the
    // 24 the valid frame below carries), 8-bit pixels, a negative height and the huge width.
    for (const PackedDib& dib : {PackedDib(), PackedDib(39, 1), dibOf(header, 23), dibOf(eightBit, 24),
                                 dibOf(negative, 24), dibOf(huge, 24)})
        EXPECT_FALSE(avi.AddFrame(dib)) << dib.size();
    EXPECT_TRUE(avi.AddFrame(dibOf(header, 24)));
    EXPECT_TRUE(avi.Close());
    const VideoFacts facts = ReadVideo(folder.File("mangled.avi"));
    // Only the one valid frame reaches the file; the refused ones add no packet.
    EXPECT_EQ(facts.packetSizes.size(), 1u);
}

TEST(VLExportFactory, RunsTheVideoExportWithTheDialogChoices) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, OneSeries(3, 16, 12));
    ASSERT_TRUE(container);
    // The compress choice picks the codec: off gives raw video, on gives MSVIDEO1, checked below.
    for (bool compress : {false, true}) {
        CVideoExportChoice choice;
        choice.source = EXPORT_CURRENT_SERIES;
        choice.outputFile = folder.WFile(compress ? "packed.avi" : "raw.avi");
        choice.framesPerSecond = 6;
        choice.compress = compress;
        CVLExportFactory factory;
        EXPECT_TRUE(factory.ExportVideo(container, choice));
        const VideoFacts facts = ReadVideo(WideToUtf8(choice.outputFile));
        EXPECT_EQ(facts.codec, compress ? AV_CODEC_ID_MSVIDEO1 : AV_CODEC_ID_RAWVIDEO);
        EXPECT_EQ(facts.packetSizes.size(), 3u);
    }
}

TEST(ExportAviManager, EveryEncoderTakesFramesOfAnySize) {
    CTestFolder folder;
    // Sides of 10 and 3 are not multiples of 4, so encoders that need aligned sizes must pad.
    for (unsigned side : {10u, 3u}) {
        auto container = WriteAndScan(folder, OneSeries(2, side, side));
        ASSERT_TRUE(container);
        for (const std::wstring& codec : CAvi::GetAvailableCodecs()) {
            const std::string name = WideToUtf8(codec) + "-" + std::to_string(side);
            const std::string path = folder.File(name + ".avi");
            CExportAviManager manager(Utf8ToWide(path), false, 5, codec);
            ASSERT_TRUE(manager.Export(EXPORT_CURRENT_SERIES, container.get()))
                << name << ": " << WideToUtf8(manager.GetSummary().Describe(L"frame"));
            EXPECT_EQ(manager.GetWrittenFrames(), 2) << name;
            const VideoFacts facts = ReadVideo(path);
            ASSERT_TRUE(facts.opened) << name;
            EXPECT_EQ(facts.packetSizes.size(), 2u) << name;
            // Padded at most to the next multiple of 4, by repeating the edge.
            EXPECT_GE(facts.width, int(side)) << name;
            EXPECT_LT(facts.width, int(side) + 4) << name;
            // Height is only bounded below, as encoders may pad it by more.
            EXPECT_GE(facts.height, int(side)) << name;
        }
        // Clears the previous side's inputs so the next scan does not hold two series.
        std::filesystem::remove_all(folder.File("in"));
    }
}

TEST(ExportAviManager, AVideoThatCannotBeFinishedLeavesTheOldFile) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, OneSeries(3, 64, 64));
    ASSERT_TRUE(container);
    WriteBytes(folder.File("old.avi"), "the old video");
    // The file-size limit is set in a child so it does not bind the test process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // 16384 bytes are less than three raw 64x64 frames at 3 bytes per pixel, 12288 bytes each.
        rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        CExportAviManager manager(folder.WFile("old.avi"), false, 5, L"dib");
        const bool done = manager.Export(EXPORT_CURRENT_SERIES, container.get());
        const std::wstring summary = manager.GetSummary().Describe(L"frame");
        // Exit code 0 means the export succeeded, 3 that it failed with "File too large" in its
        // summary, and 4 any other failure; _exit skips the test framework's teardown in the
        // child.
        _exit(done ? 0 : summary.find(L"File too large") != std::wstring::npos ? 3 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadBytes(folder.File("old.avi")), "the old video");
    // No half-written or temporary video is left beside the old one.
    EXPECT_EQ(ListFiles(folder.Path().string()).size(), 4u); // the three inputs and the old video
}

// Taken on the document's thread and written off it, a video holds the frames a direct export writes:
// an image under its own window, one not loaded under its series' window, a flipped one, two frames.
TEST(ExportAviManager, ADetachedVideoWritesWhatTheDocumentShows) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, TwoPatientFiles());
    ASSERT_TRUE(container);
    CDCMImageObject* windowed = FindImageNamed(*container, L"IM1");
    ASSERT_TRUE(windowed && windowed->EnsureLoaded());
    windowed->SetWindow(100, 50);
    windowed->GetSeries()->SetWindow(100, 50); // IM2, not loaded, takes it when it loads
    CDCMImageObject* flipped = FindImageNamed(*container, L"IM3");
    ASSERT_TRUE(flipped && flipped->EnsureLoaded());
    ASSERT_TRUE(flipped->Flip(true));

    for (bool frames : {false, true}) {
        SCOPED_TRACE(frames ? "frames" : "first frame");
        const std::string detachedPath = folder.File(frames ? "detached-frames.avi" : "detached.avi");
        CExportAviManager detached(Utf8ToWide(detachedPath), frames, 5, L"dib");
        // Plan gathers the images on this thread; after DetachPlan, WritePlan writes without
        // touching the container.
        ASSERT_TRUE(detached.Plan(EXPORT_ALL_PATIENTS, container.get()));
        detached.DetachPlan();
        EXPECT_TRUE(detached.WritePlan());
        // Writing the detached plan did not load the document's unloaded image.
        EXPECT_FALSE(FindImageNamed(*container, L"IM2")->IsValid()) << "the document's image was not loaded";

        const std::string directPath = folder.File(frames ? "direct-frames.avi" : "direct.avi");
        CExportAviManager direct(Utf8ToWide(directPath), frames, 5, L"dib");
        EXPECT_TRUE(direct.Export(EXPORT_ALL_PATIENTS, container.get()));
        EXPECT_EQ(direct.GetWrittenFrames(), frames ? 8 : 7);
        EXPECT_EQ(detached.GetWrittenFrames(), direct.GetWrittenFrames());
        // Both paths must produce byte-identical files.
        EXPECT_EQ(ReadBytes(detachedPath), ReadBytes(directPath));
    }
    double center = 0, width = 0;
    // Neither export changed the window set on the displayed image.
    windowed->GetWindow(center, width);
    EXPECT_EQ(center, 100);
    EXPECT_EQ(width, 50);
}

// Cancel stops between images; a video with frames is finished with them, one without is not made.
TEST(ExportAviManager, ACancelledVideoKeepsTheFramesWrittenAndSaysSo) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, OneSeries(4, 16, 12));
    ASSERT_TRUE(container);
    CExportAviManager manager(folder.WFile("v.avi"), false, 5, L"dib");
    ASSERT_TRUE(manager.Plan(EXPORT_CURRENT_SERIES, container.get()));
    EXPECT_EQ(manager.GetPlannedCount(), 4u);
    manager.DetachPlan();
    CTaskControl control;
    // Cancelling before WritePlan stops it before the first image.
    control.Cancel();
    EXPECT_FALSE(manager.WritePlan(&control));
    // The progress maximum is still set to the four planned images.
    EXPECT_EQ(control.GetMax(), 4);
    EXPECT_EQ(manager.GetWrittenFrames(), 0);
    EXPECT_EQ(manager.GetSummary().Describe(L"frame"), L"0 frames written; cancelled");
    EXPECT_FALSE(std::filesystem::exists(folder.File("v.avi")));
}
