#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "PictureTestSupport.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "TreeDescription.h"
#include "app/SyntheticDicom.h"
#include "imaging/CommonImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomHeaderReader.h"
#include "model/NodeLabel.h"
#include "model/VLImportFactory.h"
#include "util/BackgroundTask.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

CSyntheticImage Desc(const std::string& patient, const std::string& series, int seriesNumber = 1) {
    CSyntheticImage desc;
    desc.patientName = patient;
    desc.seriesDescription = series;
    desc.seriesNumber = seriesNumber;
    desc.rows = desc.columns = 4;
    return desc;
}

void Write(const CTestFolder& folder, const std::string& name, const CSyntheticImage& desc) {
    fs::create_directories(fs::path(folder.File(name)).parent_path());
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File(name)));
}

std::string Junk(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// What users' folders hold besides images.
const std::vector<std::pair<std::string, std::string>> kJunkFiles = {
    {"Thumbs.db", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + Junk(4088, 1)},
    {".DS_Store", std::string("\0\0\0\1Bud1", 8) + std::string(6136, '\0')},
    {"readme.txt", "Exported images\r\nPlease do not edit.\r\n"},
    {"empty", ""},
    {"random.bin", Junk(70000, 2)},
    {"zeros.bin", std::string(20000, '\0')},
    {"odd", "abc"},
};

// Stands in for the viewer while a scan runs on its own thread: follows the progress as the status
// bar would, and cancels once it has reached `cancelAt` (-1: never).
class CScanWatcher : public ITaskWaitHost {
public:
    void WaitFor(CBackgroundTask& task, const std::wstring&) override {
        ++waits;
        CTaskControl& control = task.GetControl();
        int last = 0;
        do {
            const int position = control.GetPos();
            monotonic = monotonic && position >= last && position <= control.GetMax();
            last = position;
            if (cancelAt >= 0 && position >= cancelAt && !control.IsCancelled()) {
                control.Cancel();
                cancelledAt = position;
            }
        } while (!task.WaitFor(1));
        finalPosition = control.GetPos();
        maximum = control.GetMax();
    }
    int cancelAt = -1;
    int cancelledAt = -1;
    int waits = 0;
    bool monotonic = true;
    int finalPosition = 0;
    int maximum = 0;

private:
    CScopedTaskWaitHost scope{this};
};

} // namespace

TEST(ImportFactory, ScanSortsFilesInNaturalOrderIntoTheHierarchy) {
    CTestFolder folder;
    Write(folder, "s/10", Desc("Alpha", "Axial"));
    Write(folder, "s/2", Desc("Alpha", "Axial"));
    Write(folder, "s/1", Desc("Alpha", "Axial"));
    Write(folder, "S/3", Desc("Alpha", "Axial"));         // case does not count when sorting
    Write(folder, "sub/b/IM1", Desc("Alpha", "Coronal")); // one series over two folders
    Write(folder, "sub/a/IM1", Desc("Alpha", "Coronal"));
    Write(folder, "zeta/IM1", Desc("Beta", "Axial"));
    Write(folder, "s01/IM1", Desc("Alpha", "Axial", 2)); // after "s/...": a folder's own files come first
    for (const auto& junk : kJunkFiles)
        WriteBytes(folder.File(junk.first), junk.second);

    CProgressRecorder progress;
    auto container = GetImportFactory()->ScanFolder(folder.WFile(""));
    ASSERT_TRUE(container);
    // Series go by number (the second Axial is number 2), images of equal keys by path.
    const std::vector<std::string> expected = {
        "Alpha",      "  OT",        "    Axial",       "      s/1",       "      s/2", "      S/3",
        "      s/10", "    Coronal", "      sub/a/IM1", "      sub/b/IM1", "    Axial", "      s01/IM1",
        "Beta",       "  OT",        "    Axial",       "      zeta/IM1"};
    EXPECT_EQ(DescribeTree(container.get(), folder.File("")), expected);
    const int listed = 8 + static_cast<int>(kJunkFiles.size());
    EXPECT_EQ(progress.starts, 1);
    EXPECT_EQ(progress.maximum, listed);
    EXPECT_EQ(progress.position, listed);
    EXPECT_EQ(progress.ends, 1);

    // Images wait to be shown before they read their files.
    CDicomSeries* series = container->GetPatient(0)->GetStudy(0)->GetSeries(0);
    CDCMImageObject* image = series->GetImage(0, false);
    EXPECT_FALSE(image->IsValid());
    EXPECT_EQ(image->GetSeries(), series);
    EXPECT_EQ(image->GetName(), L"1");
    EXPECT_TRUE(series->GetImage(0, true)->IsValid());
    EXPECT_EQ(container->GetCurrentImage(), image);
}

TEST(ImportFactory, ReadingThreadsDoNotChangeTheHierarchy) {
    CTestFolder folder;
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        const int patient = static_cast<int>(random() % 3), series = static_cast<int>(random() % 4);
        Write(folder, "d" + std::to_string(i % 7) + "/f" + std::to_string(i),
              Desc("P" + std::to_string(patient), "S" + std::to_string(series), series));
        if (i % 50 == 0)
            WriteBytes(folder.File("d0/junk" + std::to_string(i)), Junk(3000, static_cast<unsigned>(i)));
    }
    CVLImportFactory factory;
    factory.SetScanThreadCount(1);
    const auto single = DescribeTree(factory.ScanFolder(folder.WFile("")).get());
    ASSERT_EQ(single.size(), 300u + 3 * (1 + 1 + 4) - 0u);
    for (unsigned threads : {2u, 3u}) {
        factory.SetScanThreadCount(threads);
        EXPECT_EQ(DescribeTree(factory.ScanFolder(folder.WFile("")).get()), single) << threads;
    }
}

TEST(ImportFactory, OpenTellsFoldersDicomDirsImagesAndPicturesApart) {
    CTestFolder folder;
    Write(folder, "images/IM1", Desc("Alpha", "Axial"));
    Write(folder, "one.dcm", Desc("Single", "Only"));
    fs::create_directories(folder.File("empty"));
    fs::create_directories(folder.File("junk"));
    WriteBytes(folder.File("junk/notes.txt"), "not an image");
    WriteBytes(folder.File("text.txt"), "not an image either");
    CPicture picture(3, 2);
    ASSERT_TRUE(SavePicture(picture, folder.File("picture.png")));
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);

    struct Case {
        std::string path;
        int kind; // -1: nothing opened
        std::wstring message;
    } cases[] = {
        {folder.File("images") + "/", KIND_CONTAINER, L""},
        {folder.File("images") + "\\", KIND_CONTAINER, L""}, // a trailing backslash also marks a folder
        {folder.File("images"), -1, L"Could not open file "},
        {folder.File("empty") + "/", -1, L"Not found Dicom images in "},
        {folder.File("junk") + "/", -1, L"Not found Dicom images in "},
        {folder.File("missing") + "/", -1, L"Could not open file "},
        {folder.File("one.dcm"), KIND_CONTAINER, L""},
        {folder.File("picture.png"), KIND_PICTURE_IMAGE, L""},
        {folder.File("text.txt"), -1, L"Could not open file "},
        {folder.File("missing.dcm"), -1, L"Could not open file "},
        {folder.File("fifo"), -1, L"Could not open file "}, // never opened, so never waited on
        {"", -1, L"Could not open file "},
    };
    for (const auto& c : cases) {
        CMessageRecorder messages;
        auto root = GetImportFactory()->Open(Utf8ToWide(c.path));
        EXPECT_EQ(root ? root->GetKind() : -1, c.kind) << c.path;
        if (c.message.empty()) {
            EXPECT_TRUE(messages.messages.empty()) << c.path;
        } else {
            ASSERT_EQ(messages.messages.size(), 1u) << c.path;
            EXPECT_EQ(messages.messages[0], c.message + Utf8ToWide(c.path));
        }
    }

    auto single = GetImportFactory()->OpenDicomFile(folder.WFile("one.dcm"));
    ASSERT_TRUE(single);
    EXPECT_EQ(DescribeTree(single.get(), folder.File("")),
              (std::vector<std::string>{"Single", "  OT", "    Only", "      one.dcm"}));
    EXPECT_TRUE(single->GetCurrentImage()->IsValid()); // a single file is loaded at once
    auto png = GetImportFactory()->OpenPictureFile(folder.WFile("picture.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->GetName(), L"picture.png");
}

TEST(ImportFactory, ScanSurvivesLinksLoopsFifosDevicesAndUnreadableEntries) {
    CTestFolder folder;
    Write(folder, "a/IM1", Desc("Alpha", "Axial"));
    Write(folder, "a/IM2", Desc("Alpha", "Axial"));
    fs::create_directory_symlink("..", folder.File("a/up"));          // a loop back to the top
    fs::create_directory_symlink(".", folder.File("a/self"));         // a loop onto itself
    fs::create_directory_symlink(folder.File("a"), folder.File("b")); // the same folder a second way
    fs::create_symlink(folder.File("a/IM1"), folder.File("a/link"));  // a file linked: read twice
    fs::create_symlink(folder.File("nowhere"), folder.File("a/dangling"));
    fs::create_symlink("/dev/zero", folder.File("a/zero")); // would never end if read
    fs::create_symlink("/dev/null", folder.File("a/null"));
    ASSERT_EQ(mkfifo(folder.File("a/fifo").c_str(), 0600), 0); // would block if opened
    Write(folder, "locked/IM1", Desc("Locked", "Axial"));
    Write(folder, "a/IM3", Desc("Locked", "Axial"));
    ::chmod(folder.File("locked").c_str(), 0);
    ::chmod(folder.File("a/IM3").c_str(), 0);
    // Root reads whatever the permissions say; then the locked entries are simply read.
    const bool locksHold = ::access(folder.File("a/IM3").c_str(), R_OK) != 0;

    auto container = GetImportFactory()->ScanFolder(folder.WFile(""));
    ::chmod(folder.File("locked").c_str(), 0755);
    ASSERT_TRUE(container);
    std::vector<std::string> expected = {"Alpha",       "  OT",        "    Axial",
                                         "      a/IM1", "      a/IM2", "      a/link"};
    if (!locksHold) {
        expected = {"Alpha",  "  OT", "    Axial", "      a/IM1", "      a/IM2",     "      a/link",
                    "Locked", "  OT", "    Axial", "      a/IM3", "      locked/IM1"};
    }
    EXPECT_EQ(DescribeTree(container.get(), folder.File("")), expected);
}

TEST(DicomHeaderReader, JunkStaysOutAndBareDataSetsCount) {
    CTestFolder folder;
    std::vector<std::pair<std::string, std::string>> junk = kJunkFiles;
    junk.push_back({"preamble-only", std::string(128, '\0') + "DICM"});
    for (unsigned seed = 10; seed < 40; ++seed)
        junk.push_back({"random" + std::to_string(seed), Junk(100 + seed * 997 % 30000, seed)});
    for (const auto& file : junk) {
        WriteBytes(folder.File(file.first), file.second);
        const CDicomHeader header = ReadDicomHeader(folder.File(file.first), kHierarchyStopTag);
        EXPECT_EQ(header.kind, DicomFileKind::NotDicom) << file.first;
        EXPECT_FALSE(header.file) << file.first;
    }

    // Data sets without meta header: one with patient attributes, one whose attributes all come after
    // the point where the header read stops.
    DcmDataset withPatient;
    withPatient.putAndInsertString(DCM_PatientName, "Bare^Dataset");
    withPatient.putAndInsertString(DCM_SeriesNumber, "3");
    ASSERT_TRUE(withPatient.saveFile(folder.File("bare-patient").c_str(), EXS_LittleEndianImplicit).good());
    DcmDataset pixelsOnly;
    pixelsOnly.putAndInsertUint16(DCM_Rows, 2);
    pixelsOnly.putAndInsertUint16(DCM_Columns, 2);
    const Uint8 pixels[4] = {1, 2, 3, 4};
    pixelsOnly.putAndInsertUint8Array(DCM_PixelData, pixels, 4);
    ASSERT_TRUE(pixelsOnly.saveFile(folder.File("bare-pixels").c_str(), EXS_LittleEndianImplicit).good());
    EXPECT_EQ(ReadDicomHeader(folder.File("bare-pixels"), kHierarchyStopTag).kind, DicomFileKind::Image);
    const CDicomHeader bare = ReadDicomHeader(folder.File("bare-patient"), kHierarchyStopTag);
    ASSERT_EQ(bare.kind, DicomFileKind::Image);
    OFString name;
    EXPECT_TRUE(bare.file->getDataset()->findAndGetOFString(DCM_PatientName, name).good());
    EXPECT_EQ(name, "Bare^Dataset");

    // Only regular files are read: a FIFO would block, a device never end.
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
    for (const std::string& special : {folder.File("fifo"), std::string("/dev/zero"), folder.File("")})
        EXPECT_EQ(ReadDicomHeader(special, kHierarchyStopTag).kind, DicomFileKind::NotDicom) << special;

    // A file with a meta header counts even when its pixels are cut off: it fails when shown.
    ASSERT_TRUE(WriteSyntheticImage(Desc("Cut", "Off"), folder.File("whole")));
    std::string cut = ReadBytes(folder.File("whole"));
    cut.resize(cut.size() - 10);
    WriteBytes(folder.File("cut"), cut);
    EXPECT_EQ(ReadDicomHeader(folder.File("cut"), kHierarchyStopTag).kind, DicomFileKind::Image);
}

TEST(DicomHeaderReader, ReadsOnPastALongHeaderAndStopsBeforeTheRest) {
    CTestFolder folder;
    CSyntheticImage desc = Desc("After^Long", "Axial", 5);
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a")));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("a").c_str()).good());
    // A 60 KB value before the patient attributes: more than the first piece read.
    const std::string filler(60000, 'x');
    ASSERT_TRUE(
        file.getDataset()->putAndInsertString(DCM_DerivationDescription, filler.c_str(), OFFalse).good());
    ASSERT_TRUE(file.getDataset()
                    ->putAndInsertString(DCM_PerformedProcedureStepDescription, "after the stop")
                    .good());
    ASSERT_TRUE(file.saveFile(folder.File("long").c_str(), EXS_LittleEndianExplicit).good());

    const CDicomHeader header = ReadDicomHeader(folder.File("long"), kHierarchyStopTag);
    ASSERT_EQ(header.kind, DicomFileKind::Image);
    DcmDataset* dataset = header.file->getDataset();
    OFString value;
    EXPECT_TRUE(dataset->findAndGetOFString(DCM_PatientName, value).good());
    EXPECT_EQ(value, "After^Long");
    Sint32 number = 0;
    EXPECT_TRUE(dataset->findAndGetSint32(DCM_SeriesNumber, number).good());
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(dataset->findAndGetOFString(DCM_DerivationDescription, value).good());
    EXPECT_EQ(value.length(), filler.size());
    EXPECT_FALSE(dataset->tagExists(DCM_PerformedProcedureStepDescription));
    EXPECT_FALSE(dataset->tagExists(DCM_PixelData));
}

TEST(DicomHeaderReader, MangledFilesNeverCrashAndReadableOnesCount) {
    CTestFolder folder;
    CSyntheticImage desc = Desc("Mangled", "Axial");
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("good")));
    const std::string good = ReadBytes(folder.File("good"));
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        if (round % 3 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f)
                bytes[random() % std::min<size_t>(bytes.size(), 700)] = static_cast<char>(random());
        }
        const std::string path = folder.File("mangled");
        WriteBytes(path, bytes);
        const CDicomHeader header = ReadDicomHeader(path, kHierarchyStopTag);
        DcmFileFormat whole;
        const bool wholeIsDicom =
            whole.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 4096, ERM_autoDetect).good() &&
            whole.getDataset()->tagExists(DCM_PatientName);
        if (wholeIsDicom) {
            EXPECT_NE(header.kind, DicomFileKind::NotDicom) << round;
        }
        if (header.kind != DicomFileKind::NotDicom) {
            EXPECT_NE(header.file->getDataset(), nullptr);
        }
    }
}

TEST(ImportFactory, ScanOffTheWindowThreadBuildsTheSameTreeAndCountsEveryFile) {
    CTestFolder folder;
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        const int patient = static_cast<int>(random() % 3), series = static_cast<int>(random() % 4);
        Write(folder, "d" + std::to_string(i % 5) + "/f" + std::to_string(i),
              Desc("P" + std::to_string(patient), "S" + std::to_string(series), series));
    }
    for (const auto& junk : kJunkFiles)
        WriteBytes(folder.File("d1/" + junk.first), junk.second);
    CVLImportFactory factory;
    const auto direct = DescribeTree(factory.ScanFolder(folder.WFile("")).get());
    ASSERT_FALSE(direct.empty());

    CScanWatcher watcher;
    CMessageRecorder messages;
    auto root = factory.Open(folder.WFile(""));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetKind(), KIND_CONTAINER);
    EXPECT_EQ(DescribeTree(static_cast<CDicomContainer*>(root.get())), direct);
    EXPECT_EQ(watcher.waits, 1);
    EXPECT_TRUE(watcher.monotonic);
    const int listed = 200 + static_cast<int>(kJunkFiles.size());
    EXPECT_EQ(watcher.maximum, listed);
    EXPECT_EQ(watcher.finalPosition, listed);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(ImportFactory, CancelledScanOpensTheFilesBeforeTheStop) {
    CTestFolder folder;
    const int files = 1000;
    for (int i = 1; i <= files; ++i)
        Write(folder, "IM" + std::to_string(i), Desc("Alpha", "Axial"));
    CVLImportFactory factory;
    CScanWatcher watcher;
    watcher.cancelAt = 10;
    CMessageRecorder messages;
    auto root = factory.Open(folder.WFile(""));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetKind(), KIND_CONTAINER);
    CDicomSeries* series =
        static_cast<CDicomContainer*>(root.get())->GetPatient(0)->GetStudy(0)->GetSeries(0);
    const size_t kept = series->GetImageCount();
    EXPECT_GE(kept, 10u);
    // The files kept are the first ones in order, none missing between them.
    for (size_t i = 0; i < kept; ++i)
        ASSERT_EQ(series->GetImage(i, false)->GetName(), L"IM" + std::to_wstring(i + 1));
    // Stopped early, the scan ends a few files after the stop at most (those being read).
    if (watcher.cancelledAt >= 0 && watcher.cancelledAt < files / 2) {
        EXPECT_LT(kept, static_cast<size_t>(files));
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST(ImportFactory, ScanCancelledBeforeAnyImageOpensNothingAndSaysNothing) {
    CTestFolder folder;
    for (int i = 0; i < 400; ++i)
        WriteBytes(folder.File("junk" + std::to_string(i)), Junk(100, static_cast<unsigned>(i)));
    CVLImportFactory factory;
    CScanWatcher watcher;
    watcher.cancelAt = 0;
    CMessageRecorder messages;
    EXPECT_FALSE(factory.Open(folder.WFile("")));
    EXPECT_GE(watcher.cancelledAt, 0);
    EXPECT_TRUE(messages.messages.empty());
}

// The message the viewer shows for a DICOM file cut short names what is missing; a file that is no
// DICOM at all is still tried as a picture and refused without a DICOM reason.
TEST(ImportFactory, TruncatedFileIsRefusedWithItsReason) {
    CTestFolder folder;
    CSyntheticImage desc = Desc("Cut", "Axial");
    desc.columns = 65;
    desc.rows = 64;
    Write(folder, "whole.dcm", desc);
    const std::string bytes = ReadBytes(folder.File("whole.dcm"));
    WriteBytes(folder.File("cut.dcm"), bytes.substr(0, bytes.size() - 128));
    WriteBytes(folder.File("junk.dcm"), std::string(300, 'x'));
    CMessageRecorder messages;
    EXPECT_FALSE(GetImportFactory()->Open(folder.WFile("cut.dcm")));
    EXPECT_FALSE(GetImportFactory()->Open(folder.WFile("junk.dcm")));
    EXPECT_EQ(messages.messages, (std::vector<std::wstring>{
                                     L"Could not open file " + folder.WFile("cut.dcm") +
                                         L": Not a readable DICOM file (truncated Pixel Data (7FE0,0010): "
                                         L"8,192 of 8,320 bytes)",
                                     L"Could not open file " + folder.WFile("junk.dcm")}));
}
