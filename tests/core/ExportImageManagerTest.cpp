/*
 * Checks CExportImageManager, which writes the images of a DICOM or picture container as raster
 * files, and CVLExportFactory, which runs it from a dialog's choices. The manager is built with an
 * extension, a destination folder, whether each frame gets a file of its own, and whether patient,
 * study and series subfolders are made. Export then takes a source constant and a container and
 * returns true only when the whole choice was written. GetSummary reports counts and skip reasons.
 * Plan, DetachPlan and WritePlan split the same work so that the writing can run on copies, away
 * from the document, and can be cancelled through a CTaskControl.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "ExportTestSupport.h"
#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "export/ExportImageManager.h"
#include "export/VLExportFactory.h"
#include "imaging/CommonImageObject.h"
#include "model/DicomContainer.h"
#include "model/VLImportFactory.h"
#include "util/TaskControl.h"
#include "util/Utf8.h"

namespace {

using Files = std::vector<std::string>;

CPicture Load(const std::string& path) {
    return LoadPicture(path);
}

// Compares width * height * 3 bytes from the start of each buffer, so both pictures are treated as
// packed 24-bit rows with no padding. Two pictures that failed to load never count as equal.
bool SamePixels(const CPicture& a, const CPicture& b) {
    return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

} // namespace

TEST(ExportImageManager, WritesFramesAsSeparateFilesOrTheFirstFrameOnly) {
    CTestFolder folder;
    // CT001.dcm has three frames and the other two files have one each, so only the naming differs
    // between them.
    ASSERT_TRUE(WriteSyntheticImage(ExportSpec("P", "1", "20120101", 1, "S", 3), folder.File("CT001.dcm")));
    ASSERT_TRUE(WriteSyntheticImage(ExportSpec("P", "1", "20120101", 1, "S", 1), folder.File("a.b.dcm")));
    ASSERT_TRUE(WriteSyntheticImage(ExportSpec("P", "1", "20120101", 1, "S", 1), folder.File("IM1")));
    struct Case {
        std::string file;
        bool separateFrames;
        Files written;
    };
    // The name is the file's name with only its last extension dropped ("a.b.dcm" gives "a.b"). A
    // name without an extension is kept whole, and "-FrameN" counts from 1.
    const std::vector<Case> cases = {
        {"CT001.dcm", true, {"CT001-Frame1.png", "CT001-Frame2.png", "CT001-Frame3.png"}},
        {"CT001.dcm", false, {"CT001.png"}},
        {"a.b.dcm", true, {"a.b-Frame1.png"}},
        {"a.b.dcm", false, {"a.b.png"}},
        {"IM1", false, {"IM1.png"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        auto container = GetImportFactory()->OpenDicomFile(folder.WFile(c.file));
        ASSERT_TRUE(container);
        CDCMImageObject* image = container->GetCurrentImage();
        ASSERT_TRUE(image);
        const std::string out = folder.File("out" + std::to_string(run++));
        std::filesystem::create_directories(out);
        // The arguments are the extension with its dot, the destination, one file per frame, and
        // subfolders. Subfolders are on here, but a current-image export is still written flat, as
        // the next test shows.
        CExportImageManager manager(L".png", Utf8ToWide(out), c.separateFrames, true);
        EXPECT_TRUE(manager.Export(EXPORT_CURRENT_IMAGE, container.get())) << c.file;
        EXPECT_EQ(ListFiles(out), c.written) << c.file;
        // Each file holds the display pixels of its own frame.
        for (size_t i = 0; i < c.written.size(); ++i)
            EXPECT_TRUE(SamePixels(Load(out + "/" + c.written[i]), *image->GetBitmap(static_cast<int>(i))))
                << c.written[i];
    }
}

TEST(ExportImageManager, WritesEachRasterFormatAndNothingForTheOthers) {
    CTestFolder folder;
    ASSERT_TRUE(
        WriteSyntheticImage(ExportSpec("P", "1", "20120101", 1, "S", 1, 7, 5), folder.File("IM.dcm")));
    auto container = GetImportFactory()->OpenDicomFile(folder.WFile("IM.dcm"));
    ASSERT_TRUE(container);
    struct Case {
        std::wstring extension;
        bool written;
    };
    // Only the five lower-case raster extensions are accepted. Case matters, so ".PNG" is refused
    // just like ".wmf", ".xyz" and an empty extension. A refused format returns false and puts
    // nothing on disk.
    const std::vector<Case> cases = {{L".bmp", true},  {L".gif", true},  {L".jpg", true},
                                     {L".png", true},  {L".tif", true},  {L".wmf", false},
                                     {L".PNG", false}, {L".xyz", false}, {L"", false}};
    for (const Case& c : cases) {
        // Each format gets its own folder, e.g. "out.bmp", or plain "out" for the empty extension.
        const std::string out = folder.File("out" + WideToUtf8(c.extension));
        std::filesystem::create_directories(out);
        CExportImageManager manager(c.extension, Utf8ToWide(out), false, false);
        EXPECT_EQ(manager.Export(EXPORT_CURRENT_IMAGE, container.get()), c.written)
            << WideToUtf8(c.extension);
        const Files files = ListFiles(out);
        if (!c.written) {
            EXPECT_TRUE(files.empty()) << WideToUtf8(c.extension);
            continue;
        }
        ASSERT_EQ(files, Files{"IM" + WideToUtf8(c.extension)});
        const CPicture picture = Load(out + "/" + files[0]);
        ASSERT_TRUE(picture.IsOk()) << files[0];
        // Reading each file back at 7 by 5 shows the format was actually written and not only
        // named.
        EXPECT_EQ(picture.GetWidth(), 7);
        EXPECT_EQ(picture.GetHeight(), 5);
    }
}

TEST(ExportImageManager, EachSourceWritesItsImagesFlatOrInFolders) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, TwoPatientFiles());
    ASSERT_TRUE(container);
    // IM3 is in P1's study 1, series 2 (COR), together with IM7; that sets what each source
    // covers.
    container->SetCurrent(FindImageNamed(*container, L"IM3"));
    const std::string p1s1 = "Patient-P1/Study-1[20120101]/";
    const std::string p2 = "Patient-P2/Study-1[20120101]/Series-3-Head/";
    struct Case {
        int source;
        bool separateFrames;
        bool subFolders;
        Files written;
    };
    // Subfolders follow the source. The current image is written flat even when subfolders are
    // asked for. A series export adds only the series folder. All patients gets the full Patient-,
    // Study-[date] and Series- tree. A value outside the source constants, such as 5 or -1, writes
    // nothing and returns false.
    const std::vector<Case> cases = {
        {EXPORT_CURRENT_IMAGE, false, false, {"IM3.png"}},
        {EXPORT_CURRENT_IMAGE, false, true, {"IM3.png"}},
        {EXPORT_CURRENT_SERIES, false, false, {"IM3.png", "IM7.png"}},
        {EXPORT_CURRENT_SERIES, false, true, {"Series-2-COR/IM3.png", "Series-2-COR/IM7.png"}},
        {EXPORT_CURRENT_STUDY, false, false, {"IM1.png", "IM2.png", "IM3.png", "IM7.png"}},
        {EXPORT_CURRENT_PATIENT, false, false, {"IM1.png", "IM2.png", "IM3.png", "IM4.png", "IM7.png"}},
        {EXPORT_ALL_PATIENTS,
         false,
         false,
         {"IM1.png", "IM2.png", "IM3.png", "IM4.png", "IM5.png", "IM6.png", "IM7.png"}},
        {EXPORT_ALL_PATIENTS,
         true,
         true,
         {p1s1 + "Series-1-AX T1FS/IM1-Frame1.png", p1s1 + "Series-1-AX T1FS/IM2-Frame1.png",
          p1s1 + "Series-2-COR/IM3-Frame1.png", p1s1 + "Series-2-COR/IM7-Frame1.png",
          "Patient-P1/Study-2[20120202]/Series-1-SAG/IM4-Frame1.png", p2 + "IM5-Frame1.png",
          p2 + "IM6-Frame1.png", p2 + "IM6-Frame2.png"}},
        {5, false, false, {}},
        {-1, false, false, {}},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string out = folder.File("out" + std::to_string(run++));
        std::filesystem::create_directories(out);
        CExportImageManager manager(L".png", Utf8ToWide(out), c.separateFrames, c.subFolders);
        // Export's result is tied to whether files were expected, so the unknown sources must
        // report failure.
        EXPECT_EQ(manager.Export(c.source, container.get()), !c.written.empty()) << c.source;
        EXPECT_EQ(ListFiles(out), c.written) << "source " << c.source << " frames " << c.separateFrames;
    }
}

TEST(ExportImageManager, AttributeValuesCannotLeaveTheDestination) {
    CTestFolder folder;
    // Every attribute that forms a folder name is hostile: ids, dates and descriptions made of
    // "..", slashes, a backslash and an absolute path.
    auto container = WriteAndScan(folder, {{"IM1", ExportSpec("../../../../etc", "a/b\\c", "..", 1, "..")},
                                           {"IM2", ExportSpec("..", ".", "", 2, "/abs/path")}});
    ASSERT_TRUE(container);
    const std::string out = folder.File("deep/out");
    std::filesystem::create_directories(out);
    CExportImageManager manager(L".png", Utf8ToWide(out), false, true);
    EXPECT_TRUE(manager.Export(EXPORT_ALL_PATIENTS, container.get()));
    // Every file stays below the destination, and nothing was created beside it.
    const Files written = ListFiles(out);
    ASSERT_EQ(written.size(), 2u);
    // The expected study folder is built from the study id as the container reads it back, passed
    // through MakeSafeFolderName, not from the value that was written.
    const std::wstring studyId = container->GetPatient(0)->GetStudy(0)->GetStudyId();
    // Separators are removed and dots are kept inside a prefixed name. So "../../../../etc"
    // becomes "........etc" and "/abs/path" becomes "abspath", while a bare ".." stays as
    // "Patient-.." because the prefix makes it an ordinary name.
    EXPECT_EQ(written, (Files{"Patient-........etc/Study-" + WideToUtf8(MakeSafeFolderName(studyId)) +
                                  "[..]/Series-1-../IM1.png",
                              "Patient-../Study-.[]/Series-2-abspath/IM2.png"}))
        << WideToUtf8(studyId);
    // deep holds only out, so finding exactly two files under deep means nothing was written
    // beside out. The last check covers a climb out of the test folder.
    EXPECT_EQ(ListFiles(folder.File("deep")).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder.File("etc")));
}

TEST(ExportImageManager, SafeFolderNamesDropSeparatorsAndDotNames) {
    struct Case {
        std::wstring name;
        std::wstring safe;
    };
    // Slashes, backslashes and NUL characters are dropped first. Then a result of exactly "." or
    // ".." becomes "_". That order is why "/.." ends as "_", while "..." and the empty name pass
    // unchanged. The explicit length 4 keeps the embedded NUL in its string.
    const std::vector<Case> cases = {
        {L"../../etc", L"....etc"},
        {L"a/b\\c", L"abc"},
        {L".", L"_"},
        {L"..", L"_"},
        {L"/..", L"_"},
        {L"/abs/path", L"abspath"},
        {L"Series-2-AX T1/FS", L"Series-2-AX T1FS"},
        {std::wstring(L"x\0/y", 4), L"xy"},
        {L"...", L"..."},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSafeFolderName(c.name), c.safe) << WideToUtf8(c.name);
}

TEST(ExportImageManager, FailuresSkipOnlyWhatFailed) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, TwoPatientFiles());
    ASSERT_TRUE(container);
    container->SetCurrent(FindImageNamed(*container, L"IM3"));
    const std::string out = folder.File("out");
    // Files where the folders of series 2 would go: that series is skipped, the others are written.
    std::filesystem::create_directories(out + "/Study-1[20120101]");
    WriteBytes(out + "/Series-2-COR", "x");
    WriteBytes(out + "/Study-1[20120101]/Series-2-COR", "x");
    CExportImageManager manager(L".png", Utf8ToWide(out), false, true);
    // The series export writes nothing, since its only folder is blocked.
    EXPECT_FALSE(manager.Export(EXPORT_CURRENT_SERIES, container.get()));
    // The study is written but for series 2, so it is not reported as finished.
    EXPECT_FALSE(manager.Export(EXPORT_CURRENT_STUDY, container.get()));
    // These are the counts the study export gives on its own: IM1 and IM2 written, IM3 and IM7
    // skipped. The skip reason names IM3's folder failure.
    EXPECT_EQ(manager.GetSummary().GetWritten(), 2);
    EXPECT_EQ(manager.GetSummary().GetSkippedCount(), 2u);
    EXPECT_NE(manager.GetSummary().Describe(L"picture").find(L"IM3 (cannot create the folder"),
              std::wstring::npos)
        << WideToUtf8(manager.GetSummary().Describe(L"picture"));
    // The blocking files are still there as plain files, and nothing was written for series 2.
    EXPECT_EQ(ListFiles(out),
              (Files{"Series-2-COR", "Study-1[20120101]/Series-1-AX T1FS/IM1.png",
                     "Study-1[20120101]/Series-1-AX T1FS/IM2.png", "Study-1[20120101]/Series-2-COR"}));
    // A single image whose file cannot be written is a failure, not a finished export.
    WriteBytes(folder.File("blocker"), "x");
    // The destination lies below a file, so no folder can be made for it. The file's content is
    // checked afterwards to show it was not overwritten.
    CExportImageManager missing(L".png", folder.WFile("blocker/folder"), false, false);
    EXPECT_FALSE(missing.Export(EXPORT_CURRENT_IMAGE, container.get()));
    EXPECT_EQ(ReadBytes(folder.File("blocker")), "x");
    // Nothing to export.
    EXPECT_FALSE(manager.Export(EXPORT_CURRENT_IMAGE, nullptr));
    // ExportImage refuses a null first argument.
    EXPECT_FALSE(manager.ExportImage(nullptr, Utf8ToWide(out)));
    CDicomContainer empty;
    // A default-built container gives each current-item source nothing to write, and that counts
    // as a failure.
    for (int source :
         {EXPORT_CURRENT_IMAGE, EXPORT_CURRENT_SERIES, EXPORT_CURRENT_STUDY, EXPORT_CURRENT_PATIENT})
        EXPECT_FALSE(manager.Export(source, &empty)) << source;
}

TEST(ExportImageManager, APictureFileIsOneImageWhateverTheChoices) {
    CTestFolder folder;
    // A plain 5 by 3 picture in one colour, so any pixel change in the round trip through PNG and
    // BMP would show up.
    CPicture source(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source.SetRGB(x, y, 10, 200, 30);
    ASSERT_TRUE(SavePicture(source, folder.File("pic.png").c_str()));
    auto picture = GetImportFactory()->OpenPictureFile(folder.WFile("pic.png"));
    ASSERT_TRUE(picture);
    // Neither one file per frame nor subfolders changes a picture export: it is one file named
    // after the picture, with no frame suffix and no folders.
    for (bool frames : {false, true}) {
        const std::string out = folder.File(frames ? "frames" : "plain");
        std::filesystem::create_directories(out);
        CExportImageManager manager(L".bmp", Utf8ToWide(out), frames, true);
        EXPECT_TRUE(manager.Export(EXPORT_ALL_PATIENTS, picture.get()));
        ASSERT_EQ(ListFiles(out), Files{"pic.bmp"});
        EXPECT_TRUE(SamePixels(Load(out + "/pic.bmp"), source));
    }
}

TEST(VLExportFactory, RunsThePictureExportWithTheDialogChoices) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, TwoPatientFiles());
    ASSERT_TRUE(container);
    container->SetCurrent(FindImageNamed(*container, L"IM6"));
    std::filesystem::create_directories(folder.File("out"));
    CPictureExportChoice choice;
    choice.source = EXPORT_CURRENT_IMAGE;
    choice.destination = folder.WFile("out"); // no trailing separator
    choice.extension = L".jpg";
    choice.separateFrames = true;
    CVLExportFactory factory;
    // ExportPictures runs the manager from the choice. The listing shows the files go inside out
    // even though the destination has no trailing separator, and that IM6's two frames each get a
    // file.
    EXPECT_TRUE(factory.ExportPictures(container, choice));
    EXPECT_EQ(ListFiles(folder.File("out")), (Files{"IM6-Frame1.jpg", "IM6-Frame2.jpg"}));
}

TEST(ExportImageManager, SameNamedImagesGetNamesOfTheirOwn) {
    CTestFolder folder;
    auto first = ExportSpec("P", "1", "20120101", 1, "S", 1, 6, 4);
    auto second = ExportSpec("P", "1", "20120101", 1, "S", 1, 6, 4);
    // The second and third images share a pixel pattern that depends on x alone, so they differ
    // from the first in pixels. They differ from each other only in instance number.
    second.instanceNumber = 2;
    second.pixel = [](unsigned, unsigned x, unsigned, unsigned) { return static_cast<int>(x * 40); };
    auto third = second;
    third.instanceNumber = 3;
    auto container =
        WriteAndScan(folder, {{"s1/IM0001", first}, {"s2/IM0001", second}, {"s3/IM0001", third}});
    ASSERT_TRUE(container);
    for (bool frames : {false, true}) {
        const std::string out = folder.File(frames ? "frames" : "plain");
        // The out folder is not created beforehand, so the manager makes it.
        CExportImageManager manager(L".png", Utf8ToWide(out), frames, false);
        EXPECT_TRUE(manager.Export(EXPORT_ALL_PATIENTS, container.get()));
        EXPECT_EQ(manager.GetSummary().GetWritten(), 3);
        // A repeated name gets "-2", then "-3", placed before any frame suffix. The sort puts
        // "IM0001-2.png" before "IM0001.png" because '-' comes before '.'.
        EXPECT_EQ(ListFiles(out),
                  frames ? (Files{"IM0001-2-Frame1.png", "IM0001-3-Frame1.png", "IM0001-Frame1.png"})
                         : (Files{"IM0001-2.png", "IM0001-3.png", "IM0001.png"}));
    }
    // Each picture is its own image's.
    auto* series = container->GetPatient(0)->GetStudy(0)->GetSeries(0);
    // The check assumes that image i of the series was written under the i-th name, e.g. i = 1
    // gives IM0001-2.png.
    for (size_t i = 0; i < series->GetImageCount(); ++i) {
        const std::string name = i == 0 ? "IM0001.png" : "IM0001-" + std::to_string(i + 1) + ".png";
        EXPECT_TRUE(SamePixels(Load(folder.File("plain/" + name)), *series->GetImage(i, true)->GetBitmap(0)))
            << name;
    }
}

TEST(ExportImageManager, AnExportThatWritesNothingFailsAndSaysWhy) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, {{"IM1", ExportSpec("P", "1", "20120101", 1, "S")}});
    ASSERT_TRUE(container);
    // The same object without its pixels.
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("in/IM1").c_str()).good());
    // remove hands back the detached element, which the caller must delete.
    delete file.getDataset()->remove(DCM_PixelData);
    ASSERT_TRUE(file.saveFile(folder.File("in/IM1").c_str(), EXS_LittleEndianExplicit).good());
    // An empty list writes nothing and only rescans in, so the new container sees the stripped
    // IM1.
    auto bare = WriteAndScan(folder, {});
    ASSERT_TRUE(bare);
    const std::string out = folder.File("out");
    CExportImageManager manager(L".png", Utf8ToWide(out), false, true);
    EXPECT_FALSE(manager.Export(EXPORT_ALL_PATIENTS, bare.get()));
    EXPECT_EQ(manager.GetSummary().GetWritten(), 0);
    // The summary counts images, not files, and lists each skipped image with its reason in
    // brackets.
    EXPECT_EQ(manager.GetSummary().Describe(L"picture"),
              L"0 pictures written, 1 image skipped: IM1 (no pixel data)");
    // Folders are made only when a file is about to be written, so a failed export leaves nothing
    // behind, even with subfolders on.
    EXPECT_FALSE(std::filesystem::exists(out)) << "no empty folders";

    ASSERT_TRUE(WriteSyntheticImage(ExportSpec("P", "1", "20120101", 1, "S"), folder.File("good.dcm")));
    auto good = GetImportFactory()->OpenDicomFile(folder.WFile("good.dcm"));
    ASSERT_TRUE(good);
    CExportImageManager refused(L".wmf", Utf8ToWide(out), false, false);
    EXPECT_FALSE(refused.Export(EXPORT_CURRENT_IMAGE, good.get()));
    // A refused format is recorded in the summary as well as making Export return false.
    EXPECT_NE(refused.GetSummary().Describe(L"picture").find(L"format refused"), std::wstring::npos);
}

TEST(ExportImageManager, ImagesLoadedOnlyForTheExportAreReleased) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, TwoPatientFiles());
    ASSERT_TRUE(container);
    CDCMImageObject* current = FindImageNamed(*container, L"IM1");
    // IM1 is loaded by the caller before the export and made current.
    ASSERT_TRUE(current && current->EnsureLoaded());
    container->SetCurrent(current);
    CExportImageManager manager(L".png", folder.WFile("out"), false, false);
    EXPECT_TRUE(manager.Export(EXPORT_ALL_PATIENTS, container.get()));
    // IM2, IM3 and IM5 were not loaded before the export and end up not loaded after it. IM1,
    // loaded by the caller, stays loaded.
    for (const wchar_t* name : {L"IM2", L"IM3", L"IM5"})
        EXPECT_FALSE(FindImageNamed(*container, name)->IsValid()) << WideToUtf8(name);
    EXPECT_TRUE(current->IsValid()) << "what was loaded before stays";
}

// Written off the document's thread, an export renders copies of its images: the pictures must be
// what the document's own images give, whatever each shows (a window of its own, the series'
// window, a flip, several frames), and the document's images are left as they were.
TEST(ExportImageManager, ADetachedExportWritesWhatTheDocumentShows) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, TwoPatientFiles());
    ASSERT_TRUE(container);
    CDCMImageObject* windowed = FindImageNamed(*container, L"IM1");
    ASSERT_TRUE(windowed && windowed->EnsureLoaded());
    // A window set on an image itself must reach its picture in the detached copy as well.
    windowed->SetWindow(100, 50);
    windowed->GetSeries()->SetWindow(100, 50); // IM2, not loaded, takes it when it loads
    CDCMImageObject* flipped = FindImageNamed(*container, L"IM3");
    ASSERT_TRUE(flipped && flipped->EnsureLoaded());
    ASSERT_TRUE(flipped->Flip(true));
    // IM5 is loaded but unchanged. Images in three states are covered: loaded and altered, loaded
    // as they are, and never loaded.
    ASSERT_TRUE(FindImageNamed(*container, L"IM5")->EnsureLoaded());

    for (bool frames : {false, true}) {
        SCOPED_TRACE(frames ? "frames" : "first frame");
        const std::string detachedOut = folder.File(frames ? "detached-frames" : "detached");
        CExportImageManager detached(L".png", Utf8ToWide(detachedOut), frames, true);
        // The calls go in the order Plan, then DetachPlan, then WritePlan. The detached run must
        // not load the document's own IM2, yet its files must match a direct Export pixel for
        // pixel.
        ASSERT_TRUE(detached.Plan(EXPORT_ALL_PATIENTS, container.get()));
        detached.DetachPlan();
        EXPECT_TRUE(detached.WritePlan());
        EXPECT_FALSE(FindImageNamed(*container, L"IM2")->IsValid()) << "the document's image was not loaded";

        const std::string directOut = folder.File(frames ? "direct-frames" : "direct");
        CExportImageManager direct(L".png", Utf8ToWide(directOut), frames, true);
        EXPECT_TRUE(direct.Export(EXPORT_ALL_PATIENTS, container.get()));

        const Files written = ListFiles(directOut);
        ASSERT_EQ(written.size(), frames ? 8u : 7u);
        EXPECT_EQ(ListFiles(detachedOut), written);
        for (const std::string& file : written)
            EXPECT_TRUE(SamePixels(Load(detachedOut + "/" + file), Load(directOut + "/" + file))) << file;
        // Summaries are compared as text, so counts and skips must agree too.
        EXPECT_EQ(detached.GetSummary().Describe(L"picture"), direct.GetSummary().Describe(L"picture"));
    }
    // The document's window on IM1 is unchanged after both kinds of run.
    double center = 0, width = 0;
    windowed->GetWindow(center, width);
    EXPECT_EQ(center, 100);
    EXPECT_EQ(width, 50);
}

TEST(ExportImageManager, ACancelledExportStopsBetweenImagesAndSaysSo) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, TwoPatientFiles());
    ASSERT_TRUE(container);
    const std::string out = folder.File("out");
    CExportImageManager manager(L".png", Utf8ToWide(out), false, false);
    // Plan writes nothing by itself and counts seven images across both patients.
    ASSERT_TRUE(manager.Plan(EXPORT_ALL_PATIENTS, container.get()));
    EXPECT_EQ(manager.GetPlannedCount(), 7u);
    manager.DetachPlan();
    CTaskControl control;
    // The control is cancelled before WritePlan starts, so no image gets written.
    control.Cancel();
    EXPECT_FALSE(manager.WritePlan(&control));
    // WritePlan still sets the control's maximum to the planned count even when cancelled at once.
    EXPECT_EQ(control.GetMax(), 7);
    EXPECT_EQ(manager.GetSummary().Describe(L"picture"), L"0 pictures written; cancelled");
    // Nothing was written, so the destination folder was never created.
    EXPECT_FALSE(std::filesystem::exists(out));
}
