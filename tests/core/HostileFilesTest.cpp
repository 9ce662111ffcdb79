#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "ScopedPixelLimit.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "imaging/DicomFileWriter.h"
#include "model/DicomContainer.h"
#include "model/DicomFileReader.h"
#include "model/DicomHeaderReader.h"
#include "model/DicomTagRows.h"
#include "model/VLImportFactory.h"
#include "picture/Picture.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

size_t ImagesIn(CDicomContainer& container) {
    size_t images = 0;
    for (const auto& patient : container.GetPatients())
        for (const auto& study : patient->GetStudies())
            for (const auto& series : study->GetSeriesCollection())
                images += series->GetImages().size();
    return images;
}

CSyntheticImage SmallImage() {
    CSyntheticImage desc;
    desc.rows = desc.columns = 8;
    return desc;
}

} // namespace

// Each hostile file is refused by every read of it, the header read of a folder scan included, with the
// bound it passes; the good files beside it still open.
TEST(HostileFiles, EveryReadRefusesWhatPassesABound) {
    CTestFolder folder;
    const fs::path scans = folder.Path() / "scans";
    fs::create_directories(scans);
    CSyntheticImage desc = SmallImage();
    for (int i = 1; i <= 2; ++i) {
        desc.instanceNumber = i;
        ASSERT_TRUE(WriteSyntheticImage(desc, (scans / ("good" + std::to_string(i) + ".dcm")).string()));
    }
    // A bound of 8 MB for decoded pixels, so that a bomb of 32 MB passes it.
    CScopedPixelLimit limit(8u << 20);
    const std::string metaNested = (scans / "meta.dcm").string();
    ASSERT_TRUE(WriteMetaNestedImage(desc, metaNested, 30000));
    const std::string items = (scans / "items.dcm").string();
    ASSERT_TRUE(WriteManyItemsImage(desc, items, 1000000));
    const std::string bomb = (scans / "bomb.dcm").string();
    ASSERT_TRUE(WriteDeflateBomb(bomb, 32u << 20));
    const std::string nested = folder.File("nested.dcm");
    ASSERT_TRUE(WriteNestedSequenceImage(desc, nested, 10000, false));
    const std::string deflatedNested = (scans / "deflated-nested.dcm").string();
    ASSERT_TRUE(WriteDeflatedCopy(nested, deflatedNested));
    EXPECT_LT(fs::file_size(bomb), 200000u);

    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {metaNested, "sequences nest deeper than 100 levels"},
        {items, "sequences hold more than 200000 items"},
        {bomb, "deflated data set inflates past 8 MB"},
        {deflatedNested, "sequences nest deeper than 100 levels"},
    };
    for (const auto& c : cases) {
        DcmFileFormat file;
        const CDicomReadResult read = ReadDicomFile(c.path, file);
        EXPECT_EQ(read.refusal, c.says) << c.path;
        EXPECT_EQ(ReadDicomHeader(c.path, kHierarchyStopTag).kind, DicomFileKind::NotDicom) << c.path;
        CDCMImageObject image{PathToWide(c.path)};
        EXPECT_FALSE(image.EnsureLoaded()) << c.path;
        std::string shown = c.says;
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
        EXPECT_EQ(WideToUtf8(image.GetLoadFailure()), shown) << c.path;
    }

    auto container = CVLImportFactory().ScanFolder(PathToWide(scans.string() + "/"));
    ASSERT_TRUE(container);
    EXPECT_EQ(ImagesIn(*container), 2u);
}

// A deflated file within the bounds reads, shows and sorts like any other: inflated by our reader, whole
// and in the header read.
TEST(HostileFiles, DeflatedFilesWithinTheBoundsRead) {
    CTestFolder folder;
    CSyntheticImage desc = SmallImage();
    desc.patientName = "Deflated^Good";
    const std::string plain = folder.File("plain.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, plain));
    fs::create_directories(folder.Path() / "scan");
    const std::string deflated = folder.File("scan/deflated.dcm");
    ASSERT_TRUE(WriteDeflatedCopy(plain, deflated));

    DcmFileFormat file;
    const CDicomReadResult read = ReadDicomFile(deflated, file);
    ASSERT_TRUE(read.Good()) << read.Reason();
    OFString name;
    EXPECT_TRUE(file.getDataset()->findAndGetOFString(DCM_PatientName, name).good());
    EXPECT_EQ(name, "Deflated^Good");

    CDCMImageObject image{PathToWide(deflated)};
    ASSERT_TRUE(image.EnsureLoaded()) << WideToUtf8(image.GetLoadFailure());
    CDCMImageObject original{PathToWide(plain)};
    ASSERT_TRUE(original.EnsureLoaded());
    const BitmapPtr shown = image.GetBitmap(0), expected = original.GetBitmap(0);
    ASSERT_TRUE(shown && expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown->GetData()), shown->GetRowBytes() * 8),
              std::string(reinterpret_cast<const char*>(expected->GetData()), expected->GetRowBytes() * 8));

    auto container = CVLImportFactory().ScanFolder(PathToWide(folder.File("scan") + "/"));
    ASSERT_TRUE(container);
    EXPECT_EQ(ImagesIn(*container), 1u);
    // Exactly at the bound still reads; one byte less refuses.
    {
        CScopedPixelLimit limit(static_cast<uint64_t>(fs::file_size(plain)));
        DcmFileFormat again;
        EXPECT_TRUE(ReadDicomFile(deflated, again).Good());
    }
    {
        CScopedPixelLimit limit(64);
        DcmFileFormat again;
        EXPECT_TRUE(Contains(ReadDicomFile(deflated, again).refusal, "inflates past 64 bytes"));
    }
}

// Many items below the bound are listed, each numbered; a value of 100,000 numbers is listed whole and
// shown cut with its count.
TEST(HostileFiles, LongListingsStayWholeAndCellsAreCut) {
    CTestFolder folder;
    CSyntheticImage desc = SmallImage();
    const std::string items = folder.File("items.dcm");
    ASSERT_TRUE(WriteManyItemsImage(desc, items, 5000));
    DcmFileFormat file;
    ASSERT_TRUE(ReadDicomFile(items, file).Good());
    const auto rows = CDicomTagRows::Build(file.getDataset());
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const CDicomTagRows::Row& row) { return row.description == L"Item 5000"; }),
              1);

    std::string values;
    for (int i = 0; i < 100000; ++i)
        values += (i ? "\\" : "") + std::to_string(i % 997) + ".5";
    DcmFileFormat many;
    many.getDataset()->putAndInsertString(DCM_WindowCenter, values.c_str());
    many.getDataset()->putAndInsertString(DCM_PatientName, " Padded ^Name ");
    const auto listed = CDicomTagRows::Build(many.getDataset());
    const auto centre = std::find_if(listed.begin(), listed.end(),
                                     [](const CDicomTagRows::Row& row) { return row.element == 0x1050; });
    ASSERT_NE(centre, listed.end());
    EXPECT_EQ(centre->valueCount, 100000u);
    EXPECT_EQ(WideToUtf8(centre->value), values);
    const std::wstring shown = CDicomTagRows::ShownValue(*centre);
    EXPECT_LE(shown.size(), 300u);
    EXPECT_TRUE(Contains(shown, L"\u2026 (100000 values)")) << WideToUtf8(shown);
    EXPECT_EQ(shown.substr(0, 12), L"0.5\\1.5\\2.5\\");
    const auto name = std::find_if(listed.begin(), listed.end(),
                                   [](const CDicomTagRows::Row& row) { return row.element == 0x0010; });
    ASSERT_NE(name, listed.end());
    EXPECT_EQ(name->value, L"Padded ^Name"); // padding of the value, not inside it
    EXPECT_EQ(CDicomTagRows::ShownValue(*name), name->value);
}

// Codestreams and pictures declaring more than the data set or their data can hold are refused before
// anything of that size is made, with what they declare.
TEST(HostileFiles, DeclaredPictureSizesAreCheckedBeforeDecoding) {
    CTestFolder folder;
    CSyntheticImage desc = SmallImage();
    desc.rows = desc.columns = 100;
    struct Case {
        const char* name;
        bool jpeg2000;
        unsigned rows, columns;
        uint32_t width, height;
        const wchar_t* says;
    } cases[] = {
        {"j2k-wide.dcm", true, 100, 100, 6291504, 100, L"Cannot decode"},
        {"jpeg-wide.dcm", false, 100, 100, 30000, 30000,
         L"JPEG declares 30000\u00d730000 pixels in a 100\u00d7100 image"},
        {"jpeg-huge.dcm", false, 30000, 30000, 30000, 30000,
         L"JPEG declares 30000\u00d730000 pixels, more than its"},
    };
    for (const auto& c : cases) {
        desc.rows = c.rows;
        desc.columns = c.columns;
        const std::string path = folder.File(c.name);
        ASSERT_TRUE(WriteDeclaredCodestreamImage(desc, path, c.jpeg2000, c.width, c.height)) << c.name;
        CDCMImageObject image{PathToWide(path)};
        EXPECT_FALSE(image.EnsureLoaded()) << c.name;
        EXPECT_TRUE(Contains(image.GetLoadFailure(), c.says))
            << c.name << ": " << WideToUtf8(image.GetLoadFailure());
    }
    // A fitting codestream header passes the check and fails only on its missing data.
    desc.rows = desc.columns = 100;
    const std::string fits = folder.File("fits.dcm");
    ASSERT_TRUE(WriteDeclaredCodestreamImage(desc, fits, false, 100, 100));
    CDCMImageObject fitting{PathToWide(fits)};
    fitting.EnsureLoaded();
    EXPECT_FALSE(Contains(fitting.GetLoadFailure(), L"declares")) << WideToUtf8(fitting.GetLoadFailure());

    const std::string png = folder.File("huge.png");
    WriteBytes(png, DeclaredSizePng(20000, 20000));
    std::wstring reason;
    {
        // Within the bound: its data is what cannot hold it.
        CScopedPixelLimit limit(uint64_t(8) << 30);
        EXPECT_FALSE(OpenPictureFile(PathToWide(png), &reason));
    }
    EXPECT_TRUE(Contains(reason, L"PNG declares 20000\u00d720000 pixels, more than its"))
        << WideToUtf8(reason);
    {
        CScopedPixelLimit limit(64u << 20);
        EXPECT_FALSE(OpenPictureFile(PathToWide(png), &reason));
        EXPECT_TRUE(Contains(reason, L"PNG declares 20000\u00d720000 pixels, more than the bound of 64 MB"))
            << WideToUtf8(reason);
    }
    // A small picture whose data is all there still opens.
    WriteBytes(folder.File("small.png"), DeclaredSizePng(16, 16));
    EXPECT_TRUE(OpenPictureFile(PathToWide(folder.File("small.png")), &reason)) << WideToUtf8(reason);
}

// Saving a file of tens of thousands of private elements keeps every one of them.
TEST(HostileFiles, SaveKeepsManyPrivateElements) {
    CTestFolder folder;
    CSyntheticImage desc = SmallImage();
    const std::string source = folder.File("private.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, source));
    {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(source.c_str()).good());
        DcmDataset* dataset = file.getDataset();
        dataset->putAndInsertString(DcmTag(0x0011, 0x0010, EVR_LO), "VELMORA TEST");
        for (unsigned group = 0x0011; group <= 0x00FF; group += 2)
            for (unsigned element = 0x1000; element < 0x1000 + 500; ++element)
                dataset->putAndInsertString(
                    DcmTag(static_cast<Uint16>(group), static_cast<Uint16>(element), EVR_LO), "v");
        ASSERT_EQ(WriteDicomFile(file, PathToWide(source), EXS_LittleEndianExplicit), 0);
    }
    CDCMImageObject image{PathToWide(source)};
    ASSERT_TRUE(image.EnsureLoaded());
    image.Flip(true);
    const std::string saved = folder.File("saved.dcm");
    ASSERT_TRUE(image.Save(PathToWide(saved))) << WideToUtf8(image.GetSaveError());
    DcmFileFormat check;
    ASSERT_TRUE(check.loadFile(saved.c_str()).good());
    EXPECT_TRUE(check.getDataset()->tagExists(DcmTagKey(0x00FF, 0x1000 + 499)));
    EXPECT_GE(check.getDataset()->card(), 120u * 500u);
}
