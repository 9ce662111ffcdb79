/*
 * Tests saving an edited image as a new DICOM file. Saving refuses to write over the file the
 * image was read from. Long and private values survive, and the result is a derived object with
 * new instance and series UIDs in the same study. Flips, turns, inversion and window changes are
 * written into the stored pixels, so reloading shows the same bitmap. Compressed sources are
 * re-encoded, meta elements end up only in the meta header, and a failed write leaves the old file
 * in place. Each test writes a synthetic source, loads it, applies its changes and saves. It then
 * checks the saved file through DCMTK directly and by reloading it as an image.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomSeries.h"
#include "picture/Picture.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

// A small CT: stored values 128..2191 with intercept -1024 give Hounsfield values -896..1167.
CSyntheticImage SmallCt(unsigned columns = 7, unsigned rows = 5) {
    // Each stored value rises by 61 per column and 397 per row from 128. For example, (1, 2)
    // stores 128 + 61 + 794 = 983, which with intercept -1024 is -41. The pixel spacing gives row
    // spacing first, then column spacing.
    CSyntheticImage desc;
    desc.modality = "CT";
    desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.2";
    desc.columns = columns;
    desc.rows = rows;
    desc.bitsAllocated = 16;
    desc.bitsStored = 12;
    desc.rescaleIntercept = "-1024";
    desc.rescaleSlope = "1";
    desc.windowCenter = "40";
    desc.windowWidth = "400";
    desc.pixelSpacing = "0.5\\0.25";
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
        return static_cast<int>(128 + x * 61 + y * 397);
    };
    return desc;
}

std::shared_ptr<CDCMImageObject> LoadImage(const std::string& path) {
    // Returns null when Load fails, so callers can assert on the pointer. The UTF-8 path is
    // converted to the wide path the image takes.
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    return image->Load(image->GetFilePath()) ? image : nullptr;
}

std::string Text(DcmItem& item, const DcmTagKey& tag) {
    // Gives all values of a multi-valued element joined by backslashes, and an empty string when
    // the tag is missing.
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

std::vector<Uint16> Stored(DcmDataset& dataset) {
    // Reads the pixel data as 16-bit words, which fits the uncompressed 16-bit files these tests
    // save, and gives an empty vector when there is none.
    const Uint16* words = nullptr;
    unsigned long count = 0;
    dataset.findAndGetUint16Array(DCM_PixelData, words, &count);
    return words ? std::vector<Uint16>(words, words + count) : std::vector<Uint16>();
}

std::vector<unsigned char> Pixels(const BitmapPtr& bitmap) {
    // Copies 3 bytes per pixel of the displayed bitmap, width × height × 3 bytes in all. A null
    // bitmap gives an empty vector.
    if (!bitmap)
        return {};
    const unsigned char* data = bitmap->GetData();
    return std::vector<unsigned char>(data, data + 3 * bitmap->GetWidth() * bitmap->GetHeight());
}

// Adds a 10 KB private element and a 6,000-character Image Comments to a file.
void AddLongValues(const std::string& path) {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset* dataset = file.getDataset();
    // The private creator at (0029,0010) reserves block 10, so the 10 KB element at (0029,1010)
    // belongs to it.
    ASSERT_TRUE(dataset->putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "VELMORA TEST").good());
    std::vector<Uint8> blob(10240);
    // The pattern i*7+1 wraps modulo 256, so a dropped or shifted byte changes the comparison.
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<Uint8>(i * 7 + 1);
    ASSERT_TRUE(
        dataset->putAndInsertUint8Array(DcmTag(0x0029, 0x1010, EVR_OB), blob.data(), blob.size()).good());
    ASSERT_TRUE(dataset->putAndInsertString(DCM_ImageComments, std::string(6000, 'c').c_str()).good());
    // The file is saved back in explicit little endian with the added values.
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

} // namespace

TEST(DicomSave, TheSourceIsNeverWrittenOver) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(SmallCt(), folder.File("ct.dcm")));
    fs::create_symlink(folder.Path() / "ct.dcm", folder.Path() / "link.dcm");
    const std::string before = ReadBytes(folder.File("ct.dcm"));
    auto image = LoadImage(folder.File("ct.dcm"));
    ASSERT_TRUE(image);
    // The flip gives the image a change to save.
    image->Flip(true);
    // The plain path, a symlink to it and a path with "./" are all refused, with an error that
    // mentions "read from".
    for (const std::string target : {"ct.dcm", "link.dcm", "./ct.dcm"}) {
        EXPECT_FALSE(image->Save(folder.WFile(target))) << target;
        EXPECT_NE(image->GetSaveError().find(L"read from"), std::wstring::npos) << target;
    }
    EXPECT_EQ(ReadBytes(folder.File("ct.dcm")), before);
    // Only ct.dcm and the link remain, so a refused save leaves no other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST(DicomSave, LongValuesSurviveInFull) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(SmallCt(), folder.File("ct.dcm")));
    AddLongValues(folder.File("ct.dcm"));
    DcmFileFormat source;
    ASSERT_TRUE(source.loadFile(folder.File("ct.dcm").c_str()).good());
    auto image = LoadImage(folder.File("ct.dcm"));
    ASSERT_TRUE(image);
    // Saving a second time, from the same loaded image, must still keep both long values whole.
    for (const std::string target : {"a.dcm", "b.dcm"}) { // the second after the first
        ASSERT_TRUE(image->Save(folder.WFile(target))) << WideToUtf8(image->GetSaveError());
        DcmFileFormat saved;
        ASSERT_TRUE(saved.loadFile(folder.File(target).c_str()).good());
        EXPECT_EQ(Text(*saved.getDataset(), DCM_ImageComments), std::string(6000, 'c'));
        const Uint8 *wanted = nullptr, *got = nullptr;
        unsigned long wantedLength = 0, gotLength = 0;
        ASSERT_TRUE(source.getDataset()
                        ->findAndGetUint8Array(DcmTagKey(0x0029, 0x1010), wanted, &wantedLength)
                        .good());
        ASSERT_TRUE(
            saved.getDataset()->findAndGetUint8Array(DcmTagKey(0x0029, 0x1010), got, &gotLength).good());
        ASSERT_EQ(gotLength, wantedLength);
        // The private blob must match byte for byte and in length.
        EXPECT_EQ(std::memcmp(got, wanted, wantedLength), 0);
    }
}

TEST(DicomSave, AFlippedAndTurnedCtIsANewObjectWithItsModalityValues) {
    CTestFolder folder;
    const unsigned W = 7, H = 5;
    ASSERT_TRUE(WriteSyntheticImage(SmallCt(W, H), folder.File("ct.dcm")));
    DcmFileFormat source;
    ASSERT_TRUE(source.loadFile(folder.File("ct.dcm").c_str()).good());
    auto image = LoadImage(folder.File("ct.dcm"));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->Flip(true));
    ASSERT_TRUE(image->Rotate90(false));
    image->SetWindow(100, 700);
    ASSERT_TRUE(image->Save(folder.WFile("out.dcm"))) << WideToUtf8(image->GetSaveError());

    DcmFileFormat saved;
    ASSERT_TRUE(saved.loadFile(folder.File("out.dcm").c_str()).good());
    DcmDataset& out = *saved.getDataset();
    DcmDataset& in = *source.getDataset();
    // The saved file is a new instance in a new, non-empty series of the same study. It is marked
    // DERIVED\SECONDARY and describes the turn and the window.
    EXPECT_NE(Text(out, DCM_SOPInstanceUID), Text(in, DCM_SOPInstanceUID));
    EXPECT_NE(Text(out, DCM_SeriesInstanceUID), Text(in, DCM_SeriesInstanceUID));
    EXPECT_FALSE(Text(out, DCM_SeriesInstanceUID).empty());
    EXPECT_EQ(Text(out, DCM_StudyInstanceUID), Text(in, DCM_StudyInstanceUID));
    EXPECT_EQ(Text(out, DCM_ImageType).rfind("DERIVED\\SECONDARY", 0), 0u);
    const std::string derivation = Text(out, DCM_DerivationDescription);
    EXPECT_NE(derivation.find("rotated"), std::string::npos) << derivation;
    EXPECT_NE(derivation.find("window center 100 width 700"), std::string::npos) << derivation;
    EXPECT_EQ(Text(out, DCM_WindowCenter), "100");
    EXPECT_EQ(Text(out, DCM_WindowWidth), "700");
    // The rescale intercept is kept. The pixel spacings trade places because rows and columns do.
    EXPECT_EQ(Text(out, DCM_RescaleIntercept), "-1024");
    EXPECT_EQ(Text(out, DCM_PixelSpacing), "0.25\\0.5"); // turned: the spacings trade places
    // The meta header is group 0002 only and names the new instance.
    DcmMetaInfo* meta = saved.getMetaInfo();
    // Every meta element is in group 0002, and the meta header names the saved SOP instance.
    for (unsigned long i = 0; i < meta->card(); ++i)
        EXPECT_EQ(meta->getElement(i)->getGTag(), 0x0002);
    EXPECT_EQ(Text(*meta, DCM_MediaStorageSOPInstanceUID), Text(out, DCM_SOPInstanceUID));

    // Flipped left-right, then turned clockwise: the stored value at (x, y) of the source is found
    // at (H-1-y, W-1-x) of the saved image, so the modality value is the same at every pixel.
    Uint16 rows = 0, columns = 0;
    out.findAndGetUint16(DCM_Rows, rows);
    out.findAndGetUint16(DCM_Columns, columns);
    ASSERT_EQ(columns, H);
    ASSERT_EQ(rows, W);
    const auto before = Stored(in), after = Stored(out);
    ASSERT_EQ(after.size(), before.size());
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x)
            EXPECT_EQ(after[(W - 1 - x) * H + (H - 1 - y)], before[y * W + x]) << x << "," << y;

    // And the saved file shows what the image showed.
    auto reloaded = LoadImage(folder.File("out.dcm"));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(Pixels(reloaded->GetBitmap(0)), Pixels(image->GetBitmap(0)));
}

TEST(DicomSave, EveryShownChangeSavesWhatIsShown) {
    CTestFolder folder;
    struct Case {
        const char* name;
        // Each case applies one or more changes through the comma operator, to a source stored in
        // `source` syntax.
        std::function<void(CDCMImageObject&)> change;
        E_TransferSyntax source;
    } cases[] = {
        {"flip v", [](CDCMImageObject& i) { i.Flip(false); }, EXS_LittleEndianExplicit},
        {"left", [](CDCMImageObject& i) { i.Rotate90(true); }, EXS_LittleEndianExplicit},
        {"left, flip h", [](CDCMImageObject& i) { i.Rotate90(true), i.Flip(true); },
         EXS_LittleEndianExplicit},
        {"right twice, flip v",
         [](CDCMImageObject& i) { i.Rotate90(false), i.Rotate90(false), i.Flip(false); },
         EXS_LittleEndianExplicit},
        {"invert", [](CDCMImageObject& i) { i.Invert(); }, EXS_LittleEndianExplicit},
        {"window, invert, compressed", [](CDCMImageObject& i) { i.SetWindow(-200, 900), i.Invert(); },
         EXS_JPEGProcess14SV1},
        {"rotate, compressed", [](CDCMImageObject& i) { i.Rotate90(false); }, EXS_RLELossless},
    };
    for (const auto& c : cases) {
        // Each case writes over in.dcm and out.dcm, so the cases do not depend on each other.
        auto desc = SmallCt(6, 4);
        desc.transferSyntax = c.source;
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("in.dcm"))) << c.name;
        auto image = LoadImage(folder.File("in.dcm"));
        ASSERT_TRUE(image) << c.name;
        c.change(*image);
        ASSERT_TRUE(image->Save(folder.WFile("out.dcm"))) << c.name << WideToUtf8(image->GetSaveError());
        auto reloaded = LoadImage(folder.File("out.dcm"));
        ASSERT_TRUE(reloaded) << c.name;
        // The reloaded file must show the same RGB bytes as the edited image.
        EXPECT_EQ(Pixels(reloaded->GetBitmap(0)), Pixels(image->GetBitmap(0))) << c.name;
        DcmFileFormat saved;
        ASSERT_TRUE(saved.loadFile(folder.File("out.dcm").c_str()).good());
        EXPECT_EQ(Text(*saved.getDataset(), DCM_RescaleIntercept), "-1024") << c.name;
        // An uncompressed source stays explicit little endian. The JPEG lossless and RLE sources
        // are both expected to be saved as JPEG lossless process 14 SV1.
        EXPECT_EQ(saved.getDataset()->getOriginalXfer(),
                  c.source == EXS_LittleEndianExplicit ? EXS_LittleEndianExplicit : EXS_JPEGProcess14SV1)
            << c.name;
    }
}

TEST(DicomSave, ThirtyTwoBitSamplesOfACompressedSourceAreSavedUncompressed) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(SmallCt(5, 4), folder.File("in.dcm")));
    // The same image with 32-bit samples, RLE compressed.
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("in.dcm").c_str()).good());
    DcmDataset* dataset = file.getDataset();
    // 20 samples fill the 5x4 image, each 70000 + column*1000 + row, all above 16 bits. They are
    // inserted as 40 16-bit words of the same bytes.
    std::vector<Uint32> samples(20);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<Uint32>(70000 + (i % 5) * 1000 + i / 5);
    dataset->putAndInsertUint16(DCM_BitsAllocated, 32);
    dataset->putAndInsertUint16(DCM_BitsStored, 32);
    dataset->putAndInsertUint16(DCM_HighBit, 31);
    dataset->putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<const Uint16*>(samples.data()), 40);
    // The RLE encoder is registered so chooseRepresentation can compress the changed pixels before
    // the file is saved as RLE.
    DcmRLEEncoderRegistration::registerCodecs();
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_RLELossless, nullptr).good());
    ASSERT_TRUE(file.saveFile(folder.File("in.dcm").c_str(), EXS_RLELossless).good());

    auto image = LoadImage(folder.File("in.dcm"));
    ASSERT_TRUE(image);
    image->Flip(true);
    ASSERT_TRUE(image->Save(folder.WFile("out.dcm"))) << WideToUtf8(image->GetSaveError());
    DcmFileFormat saved;
    ASSERT_TRUE(saved.loadFile(folder.File("out.dcm").c_str()).good());
    // A source with 32-bit samples is saved uncompressed, in explicit little endian.
    EXPECT_EQ(saved.getDataset()->getOriginalXfer(), EXS_LittleEndianExplicit);
    auto reloaded = LoadImage(folder.File("out.dcm"));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(Pixels(reloaded->GetBitmap(0)), Pixels(image->GetBitmap(0)));
}

TEST(DicomSave, ImagesOfOneSeriesSaveIntoOneNewSeries) {
    CTestFolder folder;
    CDicomSeries series;
    std::vector<std::string> uids;
    for (int i = 0; i < 2; ++i) {
        const std::string name = "in" + std::to_string(i) + ".dcm";
        ASSERT_TRUE(WriteSyntheticImage(SmallCt(), folder.File(name)));
        auto image = LoadImage(folder.File(name));
        ASSERT_TRUE(image);
        // Both images are set to the same series, so their saves share one new series UID. The
        // series is cleared before the local series object goes out of scope.
        image->SetSeries(&series);
        ASSERT_TRUE(image->Save(folder.WFile("out" + name)));
        DcmFileFormat saved;
        ASSERT_TRUE(saved.loadFile(folder.File("out" + name).c_str()).good());
        uids.push_back(Text(*saved.getDataset(), DCM_SeriesInstanceUID));
        image->SetSeries(nullptr);
    }
    EXPECT_EQ(uids[0], uids[1]);
}

TEST(DicomSave, StrayElementsBeforeTheMetaHeaderStayOutOfIt) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(SmallCt(), folder.File("in.dcm")));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("in.dcm").c_str()).good());
    // An element of another group in the meta header, as broken writers leave them.
    file.getMetaInfo()->putAndInsertString(DCM_StationName, "STRAY");
    file.getDataset()->putAndInsertString(DCM_ImplementationVersionName, "STRAY");
    ASSERT_TRUE(file.saveFile(folder.File("in.dcm").c_str(), EXS_LittleEndianExplicit, EET_ExplicitLength,
                              EGL_recalcGL, EPD_noChange, 0, 0, EWM_dontUpdateMeta)
                    .good());
    auto image = LoadImage(folder.File("in.dcm"));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->Save(folder.WFile("out.dcm"))) << WideToUtf8(image->GetSaveError());
    DcmFileFormat saved;
    ASSERT_TRUE(saved.loadFile(folder.File("out.dcm").c_str()).good());
    // After saving, the meta header holds only group 0002 and the dataset holds none of it.
    for (unsigned long i = 0; i < saved.getMetaInfo()->card(); ++i)
        EXPECT_EQ(saved.getMetaInfo()->getElement(i)->getGTag(), 0x0002);
    for (unsigned long i = 0; i < saved.getDataset()->card(); ++i)
        EXPECT_NE(saved.getDataset()->getElement(i)->getGTag(), 0x0002);
}

// A write that fails half way (here a file-size limit, as a full disk would) leaves the old file.
TEST(DicomSave, AFailedWriteLeavesTheOldFileAndNoPartialOne) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(SmallCt(300, 300), folder.File("in.dcm")));
    WriteBytes(folder.File("old.dcm"), "the old file");
    // The save runs in a child process so the file-size limit does not reach the test process. The
    // child reports its result through its exit code: 0 if saved, 3 if it failed with "File too
    // large", 4 otherwise.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, 8192};
        // 8192 bytes is far below the 300x300 image's 16-bit pixel data, 180,000 bytes, so the
        // write fails partway.
        setrlimit(RLIMIT_FSIZE, &limit);
        auto image = LoadImage(folder.File("in.dcm"));
        const bool saved = image && image->Save(folder.WFile("old.dcm"));
        // _exit leaves the child without running exit handlers or flushing the parent's copied
        // stdio buffers.
        _exit(saved ? 0 : image && image->GetSaveError() == L"File too large" ? 3 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadBytes(folder.File("old.dcm")), "the old file");
    // The old file is unchanged, and only in.dcm and old.dcm remain, so no partial file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}
