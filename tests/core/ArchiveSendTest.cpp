/*
 * Tests the command-line `pacs send` verb against a locally started Orthanc archive. WriteImage
 * writes synthetic CT instances of one study into a temporary folder, and Uid reads single
 * attributes back from a file. The first test sends three instances in different transfer syntaxes
 * and finds each one in the archive by SOP Instance UID through the REST lookup. It then downloads
 * the stored file and compares its series UID and decoded pixels with the original. The second
 * test checks the exit status and one-line error when nothing answers, and the status when the
 * files to send are left out.
 */
#include <gtest/gtest.h>

#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "OrthancServer.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"

namespace {

// All images share the fixed study UID and the CT SOP class, and only series, instance number and
// transfer syntax vary, so the files of one series differ by their SOP Instance UIDs. A failed
// write is recorded as a non-fatal failure, and the path is still returned.
std::string WriteImage(const CTestFolder& folder, const std::string& name, const std::string& series,
                       int instance, E_TransferSyntax syntax) {
    CSyntheticImage desc;
    desc.studyInstanceUid = "1.2.826.0.1.3680043.2.1143.99.1";
    desc.seriesInstanceUid = series;
    desc.instanceNumber = instance;
    desc.modality = "CT";
    desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.2";
    desc.rows = desc.columns = 24;
    desc.transferSyntax = syntax;
    EXPECT_TRUE(WriteSyntheticImage(desc, folder.File(name)));
    return folder.File(name);
}

// Gives an empty string when the file does not load or lacks the tag, so a comparison with an
// expected UID fails instead of crashing.
std::string Uid(const std::string& path, const DcmTagKey& tag) {
    DcmFileFormat file;
    OFString value;
    if (file.loadFile(path.c_str()).good())
        file.getDataset()->findAndGetOFString(tag, value);
    return value.c_str();
}

} // namespace

// Objects sent by C-STORE arrive whole: every instance with its UIDs and the same pixel data, read back
// from the archive's own copy.
TEST(ArchiveSend, CStoreStoresEveryObjectAsItIs) {
    COrthancServer orthanc;
    std::string error;
    ASSERT_TRUE(orthanc.Start("VELMORA", 11112, error)) << error;
    CTestFolder source;
    const std::string series = "1.2.826.0.1.3680043.2.1143.99.1.1";
    const std::string plain = WriteImage(source, "plain.dcm", series, 1, EXS_LittleEndianExplicit);
    const std::string rle = WriteImage(source, "rle.dcm", series, 2, EXS_RLELossless);
    const std::string jpeg = WriteImage(source, "jpeg.dcm", series, 3, EXS_JPEGProcess14SV1);
    const CCliRun run = RunCliWords({"pacs", "send", orthanc.GetDimseAddress(), source.Path().string()});
    ASSERT_EQ(run.status, 0) << run.Combined();
    // All three files of the folder must be counted as sent out of three found.
    EXPECT_NE(run.out.find("3 of 3"), std::string::npos) << run.out;
    for (const std::string& path : {plain, rle, jpeg}) {
        const std::string sop = Uid(path, DCM_SOPInstanceUID);
        std::string found;
        ASSERT_EQ(orthanc.Request("POST", "/tools/lookup", sop, found), 200);
        const size_t id = found.find("\"ID\"");
        ASSERT_NE(id, std::string::npos) << sop << ": " << found;
        // A minimal JSON read that takes the first quoted value after the colon following "ID".
        // For a reply holding "ID" : "abc", start lands on a and the substring is abc.
        const size_t start = found.find('"', found.find(':', id)) + 1;
        const std::string instance = found.substr(start, found.find('"', start) - start);
        std::string stored;
        ASSERT_EQ(orthanc.Request("GET", "/instances/" + instance + "/file", "", stored), 200);
        CTestFolder back;
        WriteBytes(back.File("back.dcm"), stored);
        // The stored copy must still carry the series it was sent in.
        EXPECT_EQ(Uid(back.File("back.dcm"), DCM_SeriesInstanceUID), series);
        DcmFileFormat original, copy;
        ASSERT_TRUE(original.loadFile(path.c_str()).good());
        ASSERT_TRUE(copy.loadFile(back.File("back.dcm").c_str()).good());
        // Compare decoded pixels: the archive may have received an uncompressed copy.
        original.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        copy.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        const Uint8* a = nullptr;
        const Uint8* b = nullptr;
        unsigned long na = 0, nb = 0;
        ASSERT_TRUE(original.getDataset()->findAndGetUint8Array(DCM_PixelData, a, &na).good());
        ASSERT_TRUE(copy.getDataset()->findAndGetUint8Array(DCM_PixelData, b, &nb).good());
        // Lengths are compared first, so the byte comparison below never reads past either buffer.
        ASSERT_EQ(na, nb);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), na),
                  std::string(reinterpret_cast<const char*>(b), nb));
    }
}

TEST(ArchiveSend, NoArchiveListeningIsOneLineAndFailure) {
    CTestFolder source;
    WriteImage(source, "plain.dcm", "1.2.3.4", 1, EXS_LittleEndianExplicit);
    // Port 9 (discard) on loopback: nothing listens there in the test environment.
    const CCliRun run = RunCliWords(
        {"pacs", "send", "dicom://NOBODY@127.0.0.1:9", source.File("plain.dcm"), "--timeout", "5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // With no file or folder to send, the run ends with status 2, which is kept apart from the
    // status 1 of a failed connection.
    EXPECT_EQ(RunCliWords({"pacs", "send", "dicom://NOBODY@127.0.0.1:9"}).status, 2);
}
