/*
 * Runs the command-line tool's tags command on DICOM files built with DCMTK and checks its exit
 * status and output. A good file prints one tab-separated row per element: the tag, its keyword,
 * its VR and its value, with a group row before each group and an item row inside each sequence.
 * An unreadable input gives status 1 and a one-line error that begins with the program name. A
 * wrong number of words gives status 2, and so does an option.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"

namespace {

class TagsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart; within one process each test
        // creates the folder again and removes it afterwards.
        folder = std::filesystem::temp_directory_path() / ("velmora-tagscli-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

} // namespace

TEST_F(TagsCommandTest, PrintsOneRowPerLineInUtf8) {
    const std::string path = (folder / "tags.dcm").string();
    {
        DcmFileFormat file;
        DcmDataset* dataset = file.getDataset();
        // ISO_IR 100 makes 0xFC a Latin-1 ü, which the output must show as the UTF-8 pair C3 BC.
        dataset->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
        dataset->putAndInsertString(DCM_Modality, "MR");
        DcmItem* item = nullptr;
        // Creates the sequence together with its first item, which the output lists as "Item 1"
        // under FFFE-E000.
        dataset->findOrCreateSequenceItem(DCM_ReferencedStudySequence, item);
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3");
        dataset->putAndInsertString(DCM_PatientName, "M\xfcller^J\xfcrgen");
        // Line breaks and tabs of a text value stay on the row; other controls are masked.
        dataset->putAndInsertString(DCM_PatientComments, "first\r\nsecond\tthird\x1b[31m");
        ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    }
    const CCliRun result = RunCliWords({"tags", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Traced from the comments value: \r\n becomes two spaces, \t becomes one space, and ESC
    // becomes '?', while "[31m" stays as plain text.
    const std::vector<std::string> expected = {
        "0008\tGroup\t\t",
        "0008-0005\tSpecificCharacterSet\tCS\tISO_IR 100",
        "0008-0060\tModality\tCS\tMR",
        "0008-1110\tReferencedStudySequence\tSQ\t",
        "FFFE-E000\tItem 1\tna\t",
        "0008-1155\tReferencedSOPInstanceUID\tUI\t1.2.3",
        "0010\tGroup\t\t",
        "0010-0010\tPatientName\tPN\tM\xc3\xbcller^J\xc3\xbcrgen",
        "0010-4000\tPatientComments\tLT\tfirst  second third?[31m",
    };
    EXPECT_EQ(result.OutLines(), expected);
}

TEST_F(TagsCommandTest, FailuresAndUsageErrors) {
    const std::string missing = (folder / "missing.dcm").string();
    const std::string notDicom = (folder / "text.dcm").string();
    std::ofstream(notDicom) << "not a DICOM file";
    const struct {
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {{"tags", missing}, 1},          {{"tags", notDicom}, 1}, {{"tags"}, 2},
        {{"tags", missing, "extra"}, 2}, {{"tags", "--all"}, 2},
    };
    for (const auto& c : cases) {
        const CCliRun result = RunCliWords(c.words);
        EXPECT_EQ(result.status, c.status) << c.words.back();
        EXPECT_TRUE(result.OutLines().empty()) << c.words.back();
        EXPECT_NE(result.err, "") << c.words.back();
        if (c.status == 1) {
            EXPECT_EQ(result.err.rfind("velmora-cli: ", 0), 0u) << result.err;
            // The only newline is the last character, so the message is exactly one line.
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        }
    }
}
