/*
 * Tests reading a DICOMDIR into the patient, study, series and image tree through the import
 * factory. Indexes are built in two ways: WriteFileSet writes small synthetic images and lets
 * DCMTK's DicomDirInterface index them, while WriteDicomDir assembles records by hand from CRecord
 * trees to set any record type and contents. FindRecords and PutUint32 patch record offsets inside
 * a written index to give it broken links. A random mutation test checks that a damaged index
 * yields no image without a path and is never written back. DescribeTree gives each tree as
 * indented lines to compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcdirrec.h>

#include "ScopedServices.h"
#include "TestFolder.h"
#include "TreeDescription.h"
#include "app/SyntheticDicom.h"
#include "model/DicomContainer.h"
#include "model/NodeLabel.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

// One image of a file set. Images with the same patient and study ID share a study, and within it
// the series number picks the series.
struct CImageFile {
    std::string fileId; // components joined by '/'
    std::string patient;
    std::string studyId;
    int series;
};

// Writes the images under `folder` and a DICOMDIR over them with DCMTK's file-set writer.
void WriteFileSet(const CTestFolder& folder, const std::vector<CImageFile>& images) {
    DicomDirInterface writer;
    // Invent mode lets DCMTK fill in attributes that the small synthetic images lack, instead of
    // refusing them.
    writer.enableInventMode();
    ASSERT_TRUE(writer
                    .createNewDicomDir(DicomDirInterface::AP_GeneralPurpose, folder.File("DICOMDIR").c_str(),
                                       "VELMORA")
                    .good());
    // Counted across all images, so every image gets its own instance number.
    int instance = 0;
    for (const auto& image : images) {
        CSyntheticImage desc;
        desc.patientName = image.patient;
        desc.patientId = "ID" + image.patient;
        desc.studyId = image.studyId;
        // Both UIDs derive from the patient, study ID and series number, so images that share
        // those values group together.
        desc.studyInstanceUid = "1.2.826.0.1.3680043.2.1143.1." + image.patient + image.studyId;
        desc.seriesInstanceUid = desc.studyInstanceUid + "." + std::to_string(image.series);
        desc.seriesNumber = image.series;
        desc.seriesDescription = "Series " + std::to_string(image.series);
        desc.instanceNumber = ++instance;
        desc.rows = desc.columns = 4;
        // Subfolders of a file ID have to exist before the image is written.
        fs::create_directories(fs::path(folder.File(image.fileId)).parent_path());
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File(image.fileId)));
        // The file ID is relative, so the folder is passed as the root it is resolved against.
        ASSERT_TRUE(writer.addDicomFile(image.fileId.c_str(), folder.File("").c_str()).good())
            << image.fileId;
    }
    ASSERT_TRUE(writer.writeDicomDir().good());
}

// Two patients and five images: ALPHA has study 1 with series 1 (two images) and series 2 (one
// image), plus study 2 with one image; BETA has one image.
const std::vector<CImageFile> kFileSet = {
    {"IMAGES/IM0001", "ALPHA", "1", 1}, {"IMAGES/IM0002", "ALPHA", "1", 1},
    {"IMAGES/IM0003", "ALPHA", "1", 2}, {"IMAGES/IM0004", "ALPHA", "2", 1},
    {"OTHER/IM0001", "BETA", "1", 1},
};

// A directory record written by hand: its type, attributes, file ID and children.
struct CRecord {
    E_DirRecType type;
    std::vector<std::pair<DcmTagKey, std::string>> attributes;
    std::vector<CRecord> children;
};

void AddRecords(DcmDirectoryRecord& parent, const std::vector<CRecord>& records) {
    for (const auto& record : records) {
        // Each record is built without a parent, and its children are added before insertSub hands
        // it to the parent.
        auto* item = new DcmDirectoryRecord(record.type, nullptr, OFFilename());
        for (const auto& attribute : record.attributes)
            item->putAndInsertString(attribute.first, attribute.second.c_str());
        AddRecords(*item, record.children);
        ASSERT_TRUE(parent.insertSub(item).good());
    }
}

void WriteDicomDir(const std::string& path, const std::vector<CRecord>& records) {
    // The records are added to the root record, and write() stores the directory at the given
    // path.
    DcmDicomDir dicomDir{OFFilename(path.c_str())};
    AddRecords(dicomDir.getRootRecord(), records);
    ASSERT_TRUE(dicomDir.write().good());
}

CRecord Patient(const std::string& name, std::vector<CRecord> children = {}) {
    // Patient, Study and Series give each record only a name-like attribute and one more field,
    // enough for the reader to place it.
    return {ERT_Patient, {{DCM_PatientName, name}, {DCM_PatientID, "P"}}, std::move(children)};
}
CRecord Study(const std::string& id, std::vector<CRecord> children = {}) {
    return {ERT_Study, {{DCM_StudyID, id}, {DCM_StudyDate, "20260101"}}, std::move(children)};
}
CRecord Series(const std::string& description, std::vector<CRecord> children = {}) {
    return {ERT_Series, {{DCM_SeriesDescription, description}, {DCM_SeriesNumber, "1"}}, std::move(children)};
}
CRecord ImageRecord(const std::string& fileId) {
    return {ERT_Image, {{DCM_ReferencedFileID, fileId}}, {}};
}

// Where the offsets of each directory record are stored in a DICOMDIR written as explicit VR little
// endian, and where the record itself starts.
struct CRecordOffsets {
    std::string type;
    // The offset of the record itself, which is the value other records store to point at it.
    uint32_t start;
    // Byte positions of the four-byte next and lower offset values, which PutUint32 overwrites.
    size_t nextValue;
    size_t lowerValue;
};

std::vector<CRecordOffsets> FindRecords(const std::string& bytes) {
    std::vector<CRecordOffsets> records;
    // Each marker is the tag and VR header before a value. The two offset markers are 8 bytes and
    // end in the length, so their values start 8 bytes in. The type marker is followed by a
    // two-byte length, of which only the low byte at +6 is read, and the text starts at +8.
    const std::string next("\x04\x00\x00\x14UL\x04\x00", 8), lower("\x04\x00\x20\x14UL\x04\x00", 8),
        type("\x04\x00\x30\x14\x43S", 6);
    // Each occurrence of the next-record marker marks one record; searching again from at + 1
    // finds the following one.
    for (size_t at = bytes.find(next); at != std::string::npos; at = bytes.find(next, at + 1)) {
        CRecordOffsets record;
        record.start = static_cast<uint32_t>(at - 8); // after the item's tag and length
        record.nextValue = at + 8;
        // Both searches run forward from this record's marker, which assumes its lower offset and
        // type come after it within the same record.
        record.lowerValue = bytes.find(lower, at) + 8;
        const size_t typeAt = bytes.find(type, at);
        const size_t length = static_cast<unsigned char>(bytes[typeAt + 6]);
        record.type = bytes.substr(typeAt + 8, length);
        // Type text is padded with spaces to an even length, so "IMAGE " becomes "IMAGE".
        while (!record.type.empty() && record.type.back() == ' ')
            record.type.pop_back();
        records.push_back(record);
    }
    return records;
}

// Writes little-endian, as the index is stored: 0x12345678 becomes the bytes 78 56 34 12.
void PutUint32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

} // namespace

TEST(DicomDir, RecordsBecomeTheHierarchyWithImagesNotLoaded) {
    CTestFolder folder;
    WriteFileSet(folder, kFileSet);
    // The recorder collects progress reports while it is in scope; a finished read ends once, with
    // the position at its maximum.
    CProgressRecorder progress;
    auto container = GetImportFactory()->ReadDicomDir(folder.WFile("DICOMDIR"));
    ASSERT_TRUE(container);
    const std::vector<std::string> expected = {"ALPHA",
                                               "  1",
                                               "    No series description",
                                               "      IMAGES/IM0001 +",
                                               "      IMAGES/IM0002 +",
                                               "    No series description",
                                               "      IMAGES/IM0003 +",
                                               "  2",
                                               "    No series description",
                                               "      IMAGES/IM0004 +",
                                               "BETA",
                                               "  1",
                                               "    No series description",
                                               "      OTHER/IM0001 +"};
    EXPECT_EQ(DescribeTree(container.get(), folder.File(""), true), expected);
    EXPECT_EQ(progress.ends, 1);
    EXPECT_EQ(progress.position, progress.maximum);
    // Reading the index leaves images unloaded; asking the container for its current image loads
    // the first one.
    CDCMImageObject* first = container->GetPatient(0)->GetStudy(0)->GetSeries(0)->GetImage(0, false);
    EXPECT_FALSE(first->IsValid());
    EXPECT_EQ(container->GetCurrentImage(), first);
    EXPECT_TRUE(first->IsValid());

    // Open goes through the DICOMDIR, whatever the file is called.
    fs::rename(folder.File("DICOMDIR"), folder.File("index"));
    CMessageRecorder messages;
    auto opened = GetImportFactory()->Open(folder.WFile("index"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->GetKind(), KIND_CONTAINER);
    EXPECT_EQ(DescribeTree(static_cast<CDicomContainer*>(opened.get()), folder.File(""), true), expected);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(DicomDir, FileIdsFindFilesWhoseLetterCaseDiffers) {
    CTestFolder folder;
    WriteFileSet(folder, kFileSet);
    // The expected tree shows the paths with their on-disk letter case, so each file ID was
    // matched ignoring case.
    fs::rename(folder.File("IMAGES"), folder.File("images"));
    fs::rename(folder.File("images/IM0002"), folder.File("images/im0002"));
    fs::rename(folder.File("OTHER/IM0001"), folder.File("OTHER/Im0001"));
    fs::remove(folder.File("images/IM0004")); // pointing nowhere: kept, and fails when shown
    auto container = GetImportFactory()->ReadDicomDir(folder.WFile("DICOMDIR"));
    ASSERT_TRUE(container);
    const std::vector<std::string> expected = {"ALPHA",
                                               "  1",
                                               "    No series description",
                                               "      images/IM0001 +",
                                               "      images/im0002 +",
                                               "    No series description",
                                               "      images/IM0003 +",
                                               "  2",
                                               "    No series description",
                                               "      IMAGES/IM0004",
                                               "BETA",
                                               "  1",
                                               "    No series description",
                                               "      OTHER/Im0001 +"};
    EXPECT_EQ(DescribeTree(container.get(), folder.File(""), true), expected);
    // ALPHA's second study, whose one image file was removed.
    CDicomSeries* missing = container->GetPatient(0)->GetStudy(1)->GetSeries(0);
    EXPECT_EQ(missing->GetImageCount(), 1u);
    // The record is kept as an image, but loading it fails.
    EXPECT_FALSE(missing->GetImage(0, true)->IsValid());
    EXPECT_TRUE(container->GetPatient(0)->GetStudy(0)->GetSeries(0)->GetImage(1, true)->IsValid());
}

TEST(DicomDir, RecordRulesOfTheIndex) {
    CTestFolder folder;
    const std::string path = folder.File("DICOMDIR");
    // Hand-built records cover cases the reader must drop or merge. The SR, presentation, ID-less
    // and climbing image records are absent from the expected tree. Backslash IDs appear with '/',
    // and the private branch is hidden. The two patients named Same with ID P are one patient
    // holding both studies, and a patient with no studies is kept.
    WriteDicomDir(
        path,
        {Patient("Same", {Study("1", {Series("A", {ImageRecord("IM1"),
                                                   {ERT_SRDocument, {{DCM_ReferencedFileID, "SR1"}}, {}},
                                                   {ERT_Presentation, {{DCM_ReferencedFileID, "PR1"}}, {}},
                                                   {ERT_Image, {}, {}}, // no file ID
                                                   ImageRecord("..\\..\\etc\\passwd"),
                                                   ImageRecord("SUB\\IM2")})})}),
         {ERT_Private, {}, {{ERT_Private, {{DCM_PatientName, "Hidden"}}, {}}}},
         Patient("Same", {Study("2", {Series("B", {ImageRecord("IM3")})})}),
         Patient("Lonely")});
    auto container = GetImportFactory()->ReadDicomDir(Utf8ToWide(path));
    ASSERT_TRUE(container);
    const std::vector<std::string> expected = {"Same", "  1",   "    A",     "      IM1", "      SUB/IM2",
                                               "  2",  "    B", "      IM3", "Lonely"};
    EXPECT_EQ(DescribeTree(container.get(), folder.File(""), true), expected);

    // Only records of other types at the top: not an index of images; nor a DICOM image, nor a picture.
    WriteDicomDir(folder.File("TOPICS"),
                  {{ERT_Topic, {}, {Study("9", {Series("S", {ImageRecord("IM1")})})}}});
    EXPECT_FALSE(GetImportFactory()->ReadDicomDir(folder.WFile("TOPICS")));
    CMessageRecorder messages;
    EXPECT_FALSE(GetImportFactory()->Open(folder.WFile("TOPICS")));
    // Open tries the file as an image after the index gives nothing, and reports exactly one
    // failure.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0],
              L"Could not open file " + folder.WFile("TOPICS") + L": No pixel data (Media Storage Directory)");

    // In a scanned folder a DICOMDIR is no image.
    CMessageRecorder scanMessages;
    // Scanning the folder counts neither DICOMDIR nor TOPICS as an image.
    EXPECT_FALSE(GetImportFactory()->Open(folder.WFile("")));
    ASSERT_EQ(scanMessages.messages.size(), 1u);
    EXPECT_EQ(scanMessages.messages[0], L"Not found Dicom images in " + folder.WFile(""));
}

TEST(DicomDir, BrokenOffsetsOpenAsFarAsTheyAreSound) {
    CTestFolder folder;
    WriteFileSet(folder, kFileSet);
    const std::string original = ReadBytes(folder.File("DICOMDIR"));
    const auto records = FindRecords(original);
    // Returns the skip-th record of a type in byte order; if there is none, it records a failure
    // and returns the first record so the remaining cases still run.
    auto first = [&](const std::string& type, int skip = 0) {
        for (const auto& record : records)
            if (record.type == type && skip-- == 0)
                return record;
        ADD_FAILURE() << "no record " << type;
        return records.front();
    };
    // Two patients, three studies, four series and five images give 14 records.
    ASSERT_EQ(records.size(), 2u + 3u + 4u + 5u);
    struct Case {
        const char* what;
        std::function<void(std::string&)> mangle;
        // Patients and images still read after the mangling, as the expected outcome of each case.
        size_t patients; // what is still read
        size_t images;
    } cases[] = {
        {"a patient followed by itself",
         [&](std::string& b) { PutUint32(b, first("PATIENT").nextValue, first("PATIENT").start); }, 1, 4},
        {"the last patient followed by the first",
         [&](std::string& b) { PutUint32(b, first("PATIENT", 1).nextValue, first("PATIENT").start); }, 2, 5},
        {"a series whose images are its study",
         [&](std::string& b) { PutUint32(b, first("SERIES").lowerValue, first("STUDY").start); }, 2, 3},
        {"a series whose images lie nowhere",
         [&](std::string& b) { PutUint32(b, first("SERIES").lowerValue, 7); }, 2, 3},
        {"an image followed by a place past the end",
         [&](std::string& b) { PutUint32(b, first("IMAGE").nextValue, 0x7ffffff0); }, 2, 4},
        {"a study whose series is the patient",
         [&](std::string& b) { PutUint32(b, first("STUDY").lowerValue, first("PATIENT").start); }, 2, 2},
    };
    for (const auto& c : cases) {
        std::string bytes = original;
        c.mangle(bytes);
        WriteBytes(folder.File("DICOMDIR"), bytes);
        auto container = GetImportFactory()->ReadDicomDir(folder.WFile("DICOMDIR"));
        size_t images = 0;
        for (size_t p = 0; container && p < container->GetPatientCount(); ++p)
            for (const auto& study : container->GetPatient(p)->GetStudies())
                for (const auto& series : study->GetSeriesCollection())
                    images += series->GetImageCount();
        EXPECT_EQ(container ? container->GetPatientCount() : 0u, c.patients) << c.what;
        EXPECT_EQ(images, c.images) << c.what;
        // Reading a damaged index must leave the file byte for byte as written.
        EXPECT_EQ(ReadBytes(folder.File("DICOMDIR")), bytes) << c.what << ": the index is never written";
    }

    // The first record lost: nothing to show, and the file is no image or picture either.
    std::string bytes = original;
    const std::string firstOffset("\x04\x00\x00\x12UL\x04\x00", 8);
    // Zeroing the value after this marker leaves the index without a first record, so the reader
    // returns nothing.
    PutUint32(bytes, bytes.find(firstOffset) + 8, 0);
    WriteBytes(folder.File("DICOMDIR"), bytes);
    EXPECT_FALSE(GetImportFactory()->ReadDicomDir(folder.WFile("DICOMDIR")));
}

TEST(DicomDir, MangledIndexesNeverCrash) {
    CTestFolder folder;
    WriteFileSet(folder, kFileSet);
    const std::string original = ReadBytes(folder.File("DICOMDIR"));
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        // Every fourth round truncates the file at a random length; the others overwrite one to
        // six bytes with random values. The fixed seed repeats the same 300 files.
        if (round % 4 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            const int flips = 1 + static_cast<int>(random() % 6);
            for (int f = 0; f < flips; ++f)
                bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        WriteBytes(folder.File("DICOMDIR"), bytes);
        auto container = GetImportFactory()->ReadDicomDir(folder.WFile("DICOMDIR"));
        for (size_t p = 0; container && p < container->GetPatientCount(); ++p)
            for (const auto& study : container->GetPatient(p)->GetStudies())
                for (const auto& series : study->GetSeriesCollection())
                    for (const auto& image : series->GetImages())
                        EXPECT_FALSE(image->GetFilePath().empty()) << round;
        EXPECT_EQ(ReadBytes(folder.File("DICOMDIR")), bytes) << round;
    }
}

TEST(DicomDir, LargeIndexKeepsRecordOrder) {
    CTestFolder folder;
    std::vector<CRecord> images;
    for (int i = 0; i < 400; ++i)
        images.push_back(ImageRecord("IMAGES\\IM" + std::to_string(i)));
    WriteDicomDir(folder.File("DICOMDIR"), {Patient("Many", {Study("1", {Series("All", images)})})});
    ASSERT_GT(fs::file_size(folder.File("DICOMDIR")), 16384u); // more than one piece of a header read
    auto container = GetImportFactory()->ReadDicomDir(folder.WFile("DICOMDIR"));
    ASSERT_TRUE(container);
    CDicomSeries* series = container->GetPatient(0)->GetStudy(0)->GetSeries(0);
    ASSERT_EQ(series->GetImageCount(), 400u);
    EXPECT_EQ(series->GetImage(0, false)->GetFilePath(), folder.WFile("IMAGES/IM0"));
    // The last record stays last; a sort by name would put IM99 last instead.
    EXPECT_EQ(series->GetImage(399, false)->GetFilePath(), folder.WFile("IMAGES/IM399"));
}
