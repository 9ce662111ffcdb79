#include <gtest/gtest.h>

#include <random>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"

namespace {

// Loads a file through every entry point a caller uses; nothing may crash or hang, and a loaded
// image must really have pixels.
void Exercise(const std::string& path, const std::string& label) {
    CDCMImageObject image{std::wstring(path.begin(), path.end())};
    image.LoadDataset();
    if (image.EnsureLoaded()) {
        EXPECT_GT(image.GetFrameCount(), 0) << label;
        EXPECT_GT(image.GetWidth(), 0) << label;
        auto bitmap = image.GetBitmap(0);
        EXPECT_TRUE(bitmap) << label;
        EXPECT_FALSE(image.CreateDIB(0).empty()) << label;
        image.GetPixelSpacing();
    } else {
        EXPECT_FALSE(image.IsValid()) << label;
        EXPECT_FALSE(image.GetBitmap(0)) << label;
        EXPECT_TRUE(image.CreateDIB(0).empty()) << label;
        EXPECT_EQ(image.GetFrameCount(), 0) << label;
    }
}

// Rewrites one attribute of a good file and saves it without checks.
std::string WithAttribute(const CTestFolder& folder, const std::string& source, const DcmTagKey& tag,
                          const char* value, const std::string& name) {
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(source.c_str()).good());
    if (value)
        file.getDataset()->putAndInsertString(tag, value);
    else
        delete file.getDataset()->remove(tag);
    const std::string path = folder.File(name);
    EXPECT_TRUE(file.saveFile(path.c_str(), file.getDataset()->getOriginalXfer()).good()) << name;
    return path;
}

} // namespace

TEST(MangledDicom, HeaderLiesAndTruncationsAreRefusedOrShown) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 32;
    desc.columns = 32;
    desc.frames = 4;
    desc.windowCenter = "100";
    desc.windowWidth = "200";
    const std::string good = folder.File("good.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, good));
    desc.transferSyntax = EXS_RLELossless;
    const std::string rle = folder.File("rle.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, rle));
    const std::string bytes = ReadBytes(good);

    WriteBytes(folder.File("empty.dcm"), "");
    Exercise(folder.File("empty.dcm"), "zero-length file");

    for (size_t cut :
         {size_t(10), size_t(128), size_t(132), size_t(200), bytes.size() / 2, bytes.size() - 1}) {
        WriteBytes(folder.File("cut.dcm"), bytes.substr(0, cut));
        Exercise(folder.File("cut.dcm"), "truncated at " + std::to_string(cut));
    }
    const std::string rleBytes = ReadBytes(rle);
    for (size_t cut : {rleBytes.size() - 40, rleBytes.size() / 2 + 100}) {
        WriteBytes(folder.File("rlecut.dcm"), rleBytes.substr(0, cut));
        Exercise(folder.File("rlecut.dcm"), "RLE truncated at " + std::to_string(cut));
    }

    struct Lie {
        DcmTagKey tag;
        const char* value;
        const char* label;
    } lies[] = {
        {DCM_Rows, "65535", "absurd rows"},
        {DCM_Columns, "65535", "absurd columns"},
        {DCM_Rows, "0", "zero rows"},
        {DCM_NumberOfFrames, "2147483647", "absurd frames"},
        {DCM_NumberOfFrames, "-3", "negative frames"},
        {DCM_BitsAllocated, "64", "64 bits allocated"},
        {DCM_BitsStored, "40", "bits stored over allocated"},
        {DCM_SamplesPerPixel, "3", "colour declared on grey data"},
        {DCM_PhotometricInterpretation, "PALETTE COLOR", "palette without a table"},
        {DCM_PixelData, nullptr, "no pixel data"},
        {DCM_WindowWidth, "-7", "negative window width"},
        {DCM_PixelSpacing, "abc\\", "unreadable pixel spacing"},
    };
    for (const auto& lie : lies) {
        Exercise(WithAttribute(folder, good, lie.tag, lie.value, "lie.dcm"), lie.label);
        Exercise(WithAttribute(folder, rle, lie.tag, lie.value, "rlelie.dcm"),
                 std::string("RLE ") + lie.label);
    }
}

TEST(MangledDicom, ShortPixelDataRendersOnlyTheFramesPresent) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 16;
    desc.columns = 16;
    desc.frames = 1;
    const std::string path = folder.File("short.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    // The file declares 1000 frames but holds one.
    auto lying = WithAttribute(folder, path, DCM_NumberOfFrames, "1000", "lying.dcm");
    CDCMImageObject image{std::wstring(lying.begin(), lying.end())};
    ASSERT_TRUE(image.EnsureLoaded());
    EXPECT_EQ(image.GetFrameCount(), 1);
}

TEST(MangledDicom, CompressedImageClaimingGigabytesIsRefused) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 16;
    desc.columns = 16;
    desc.transferSyntax = EXS_JPEGLSLossless;
    const std::string path = folder.File("ls.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    file.getDataset()->putAndInsertString(DCM_NumberOfFrames, "100000");
    file.getDataset()->putAndInsertUint16(DCM_Rows, 4096);
    file.getDataset()->putAndInsertUint16(DCM_Columns, 4096);
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_JPEGLSLossless).good());
    CDCMImageObject image{std::wstring(path.begin(), path.end())};
    EXPECT_FALSE(image.EnsureLoaded());
}

TEST(MangledDicom, DicomDirIsNotAnImage) {
    CTestFolder folder;
    DcmFileFormat file;
    file.getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPClassUID, "1.2.840.10008.1.3.10");
    DcmItem* record = nullptr;
    ASSERT_TRUE(file.getDataset()->findOrCreateSequenceItem(DCM_DirectoryRecordSequence, record, -2).good());
    record->putAndInsertString(DCM_DirectoryRecordType, "PATIENT");
    const std::string path = folder.File("DICOMDIR");
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    CDCMImageObject image{std::wstring(path.begin(), path.end())};
    EXPECT_FALSE(image.LoadDataset());
    EXPECT_EQ(image.GetDataset(), nullptr);
    EXPECT_FALSE(image.EnsureLoaded());
}

// Random byte changes anywhere in good files of several encodings.
TEST(MangledDicom, RandomByteFlipsNeverCrash) {
    CTestFolder folder;
    std::mt19937 random(20261213);
    for (E_TransferSyntax xfer :
         {EXS_LittleEndianExplicit, EXS_RLELossless, EXS_JPEGProcess14SV1, EXS_JPEGLSLossless}) {
        CSyntheticImage desc;
        desc.rows = 24;
        desc.columns = 20;
        desc.frames = 2;
        desc.transferSyntax = xfer;
        const std::string good = folder.File("src.dcm");
        ASSERT_TRUE(WriteSyntheticImage(desc, good));
        const std::string bytes = ReadBytes(good);
        for (int round = 0; round < 60; ++round) {
            std::string mangled = bytes;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < flips; ++k)
                mangled[128 + random() % (mangled.size() - 128)] = static_cast<char>(random());
            WriteBytes(folder.File("m.dcm"), mangled);
            Exercise(folder.File("m.dcm"), "flip round " + std::to_string(round));
        }
    }
}
