#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrobow.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "TreeDescription.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomHeaderReader.h"
#include "model/DicomTagRows.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"
#include "view/OverlayText.h"

namespace {

// The value of `element` as an implicit VR encoder writes it in `xfer`'s byte order (a sequence's
// items are implicit VR little endian, as the standard has it for UN).
std::vector<Uint8> EncodedValue(DcmElement& element, bool bigEndian) {
    const bool sequence = element.ident() == EVR_SQ;
    const E_TransferSyntax xfer = bigEndian && !sequence ? EXS_BigEndianImplicit : EXS_LittleEndianImplicit;
    std::vector<Uint8> buffer(element.calcElementLength(xfer, EET_ExplicitLength) + 16);
    DcmOutputBufferStream stream(buffer.data(), static_cast<offile_off_t>(buffer.size()));
    element.transferInit();
    EXPECT_TRUE(element.write(stream, xfer, EET_ExplicitLength, nullptr).good());
    element.transferEnd();
    void* written = nullptr;
    offile_off_t length = 0;
    stream.flushBuffer(written, length);
    // Past the tag and the 4-byte length of the implicit header.
    return std::vector<Uint8>(buffer.begin() + 8, buffer.begin() + static_cast<long>(length));
}

void PutUnknown(DcmDataset& dataset, const DcmTagKey& key, const std::vector<Uint8>& bytes) {
    auto* element = new DcmOtherByteOtherWord(DcmTag(key, EVR_UN));
    element->putUint8Array(bytes.data(), static_cast<unsigned long>(bytes.size()));
    ASSERT_TRUE(dataset.insert(element, OFTrue).good());
}

// The image of `source` written again with every element but its pixels coded as UN, and two that no
// dictionary reads: a private element without its creator, and Simple Frame List (UL) of 6 bytes.
std::string WriteUnknownCoded(const std::string& source, const std::string& path, bool bigEndian) {
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(source.c_str()).good());
    DcmDataset& dataset = *file.getDataset();
    std::vector<DcmTagKey> keys;
    for (unsigned long i = 0; i < dataset.card(); ++i)
        if (dataset.getElement(i)->getTag() != DCM_PixelData)
            keys.push_back(dataset.getElement(i)->getTag());
    for (const DcmTagKey& key : keys) {
        DcmElement* element = nullptr;
        EXPECT_TRUE(dataset.findAndGetElement(key, element).good());
        PutUnknown(dataset, key, EncodedValue(*element, bigEndian));
    }
    PutUnknown(dataset, DcmTagKey(0x0029, 0x1010), {1, 2, 3, 4});
    PutUnknown(dataset, DCM_SimpleFrameList, {1, 0, 0, 0, 2, 0});
    EXPECT_TRUE(
        file.saveFile(path.c_str(), bigEndian ? EXS_BigEndianExplicit : EXS_LittleEndianExplicit).good());
    return path;
}

std::vector<CDicomTagRows::Row> RowsOf(const std::string& path) {
    CDCMImageObject image{PathToWide(path)};
    EXPECT_TRUE(image.LoadDataset());
    return CDicomTagRows::Build(image.GetDataset());
}

bool SameRow(const CDicomTagRows::Row& a, const CDicomTagRows::Row& b) {
    return a.tag == b.tag && a.description == b.description && a.vr == b.vr && a.value == b.value &&
           a.depth == b.depth;
}

} // namespace

// Standard elements written as UN read as the dictionary has them, in the file's byte order and
// character set, wherever they are shown; what cannot be decoded is still listed.
TEST(DictionaryVR, ElementsCodedAsUnknownReadWithTheDictionaryVR) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.specificCharacterSet = "ISO_IR 100";
    desc.patientName = "M\xfcller^Hans";
    desc.studyDescription = "Sch\xe4"
                            "del";
    desc.seriesDescription = "Axial";
    desc.modality = "CT";
    desc.rows = 12;
    desc.columns = 10;
    desc.isSigned = true;
    desc.rescaleIntercept = "-1024";
    desc.rescaleSlope = "1";
    desc.windowCenter = "40";
    desc.windowWidth = "400";
    desc.pixelSpacing = "0.5\\0.25";
    desc.imagePosition = "-100\\-100\\30";
    desc.imageOrientation = "1\\0\\0\\0\\1\\0";
    std::filesystem::create_directories(folder.File("plain"));
    const std::string plain = folder.File("plain/IM1");
    ASSERT_TRUE(WriteSyntheticImage(desc, plain));
    {
        // A sequence too, coded as UN of defined length.
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(plain.c_str()).good());
        DcmItem* item = nullptr;
        ASSERT_TRUE(file.getDataset()->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item).good());
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.4");
        item->putAndInsertString(DCM_CodeMeaning, "Gr\xfc\xdf");
        ASSERT_TRUE(file.saveFile(plain.c_str(), EXS_LittleEndianExplicit).good());
    }
    const auto plainRows = RowsOf(plain);
    CDCMImageObject plainImage{PathToWide(plain)};
    ASSERT_TRUE(plainImage.EnsureLoaded());
    const COverlayText plainOverlay(plainImage, 1.0f);
    const CCliRun plainInfo = RunCliWords({"info", plain});
    ASSERT_EQ(plainInfo.status, 0);
    ASSERT_NE(plainInfo.out.find("M\xc3\xbcller^Hans"), std::string::npos) << plainInfo.out;

    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        const std::string name = bigEndian ? "be" : "le";
        std::filesystem::create_directories(folder.File(name));
        const std::string path = WriteUnknownCoded(plain, folder.File(name + "/IM1"), bigEndian);

        // Every element of the plain file is listed alike; the two undecodable ones with their length.
        const auto rows = RowsOf(path);
        for (const auto& row : plainRows)
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return SameRow(r, row); }))
                << WideToUtf8(row.tag) << " " << WideToUtf8(row.value);
        ASSERT_EQ(rows.size(), plainRows.size() + 3); // + 0008-1161, group 0029 and 0029-1010
        auto find = [&](const wchar_t* tag) {
            return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.tag == tag; });
        };
        ASSERT_NE(find(L"0008-1161"), rows.end());
        EXPECT_EQ(find(L"0008-1161")->vr, L"UN");
        EXPECT_EQ(find(L"0008-1161")->value, L"6 bytes");
        ASSERT_NE(find(L"0029-1010"), rows.end());
        EXPECT_EQ(find(L"0029-1010")->description, L"Unknown Tag & Data");
        EXPECT_EQ(find(L"0029-1010")->value, L"4 bytes");

        // The image renders from its UN-coded geometry and shows the same overlay and pixels.
        CDCMImageObject image{PathToWide(path)};
        ASSERT_TRUE(image.EnsureLoaded()) << WideToUtf8(image.GetLoadFailure());
        EXPECT_EQ(image.GetDisplayPixels(0).samples, plainImage.GetDisplayPixels(0).samples);
        const COverlayText overlay(image, 1.0f);
        EXPECT_EQ(overlay.GetTopLeft(), plainOverlay.GetTopLeft());
        EXPECT_EQ(overlay.GetTopRight(), plainOverlay.GetTopRight());
        EXPECT_EQ(overlay.GetBottomLeft(), plainOverlay.GetBottomLeft());

        // The folder scan's tree, and the command line's tree and listing.
        CVLImportFactory factory;
        EXPECT_EQ(DescribeTree(factory.ScanFolder(folder.WFile(name + "/")).get(), folder.File(name + "/")),
                  DescribeTree(factory.ScanFolder(folder.WFile("plain/")).get(), folder.File("plain/")));
        const CCliRun info = RunCliWords({"info", path});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.out, plainInfo.out);
        const CCliRun tags = RunCliWords({"tags", path});
        EXPECT_EQ(tags.status, 0) << tags.err;
        EXPECT_EQ(tags.OutLines().size(), rows.size());
        EXPECT_NE(tags.out.find("0010-0010\tPatientName\tPN\tM\xc3\xbcller^Hans\n"), std::string::npos)
            << tags.out;
        EXPECT_NE(tags.out.find("0008-1161\tSimpleFrameList\tUN\t6 bytes\n"), std::string::npos);
        EXPECT_EQ(tags.err, "");
    }
}

// Mangled UN values, and a UN sequence that would nest deeper than DCMTK's parser can follow, are read
// without harm: what cannot be decoded stays UN and is still listed.
TEST(DictionaryVR, MangledOrDeepUnknownValuesNeverCrash) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = desc.columns = 8;
    const std::string plain = folder.File("plain.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, plain));
    {
        // 300 levels of Referenced Image Sequence, the outermost coded as UN of defined length.
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(plain.c_str()).good());
        auto* outer = new DcmSequenceOfItems(DCM_ReferencedImageSequence);
        DcmSequenceOfItems* level = outer;
        for (int depth = 0; depth < 300; ++depth) {
            auto* item = new DcmItem();
            level->append(item);
            auto* inner = new DcmSequenceOfItems(DCM_ReferencedImageSequence);
            item->insert(inner);
            level = inner;
        }
        PutUnknown(*file.getDataset(), DCM_ReferencedImageSequence, EncodedValue(*outer, false));
        delete outer;
        ASSERT_TRUE(file.saveFile(folder.File("deep.dcm").c_str(), EXS_LittleEndianExplicit).good());
    }
    const auto deepRows = RowsOf(folder.File("deep.dcm"));
    const auto deep = std::find_if(deepRows.begin(), deepRows.end(),
                                   [](const auto& row) { return row.tag == L"0008-1140"; });
    ASSERT_NE(deep, deepRows.end());
    EXPECT_EQ(deep->vr, L"UN");

    const std::string coded = ReadBytes(WriteUnknownCoded(plain, folder.File("un.dcm"), false));
    std::mt19937 random(20261215);
    for (int round = 0; round < 150; ++round) {
        std::string mangled = coded;
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < flips; ++k)
            mangled[132 + random() % (mangled.size() - 132)] = static_cast<char>(random());
        WriteBytes(folder.File("m.dcm"), mangled);
        CDCMImageObject image{PathToWide(folder.File("m.dcm"))};
        if (image.LoadDataset())
            CDicomTagRows::Build(image.GetDataset());
        image.EnsureLoaded();
        CDicomHeader header = ReadDicomHeader(folder.File("m.dcm"), kHierarchyStopTag);
        if (header.file)
            CDicomTagRows::Build(header.file->getDataset());
    }
}
