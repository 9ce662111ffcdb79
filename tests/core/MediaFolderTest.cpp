/*
 * Builds source folders of synthetic CT files and runs the media command to write a folder with a
 * DICOMDIR index. DCMTK must read back the expected patient, study, series and image records. File
 * IDs must keep to 8-character upper-case components, and every copy must be re-encoded to
 * explicit little endian. The info listing of the index must match that of the source. An external
 * validator must find no new errors, and an output folder that already holds a file must be
 * refused and left as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcdirrec.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"

namespace {

// The series description is "Series " plus the last character of the series UID. Parent folders
// are created first because a name may hold a subfolder. The fatal assertion ends only this
// helper.
void WriteImage(const CTestFolder& folder, const std::string& name, const std::string& patient,
                const std::string& study, const std::string& series, int instance,
                E_TransferSyntax syntax = EXS_LittleEndianExplicit) {
    CSyntheticImage desc;
    desc.patientName = patient + "^Test";
    desc.patientId = patient;
    desc.studyInstanceUid = study;
    desc.seriesInstanceUid = series;
    desc.seriesDescription = "Series " + series.substr(series.size() - 1);
    desc.instanceNumber = instance;
    desc.modality = "CT";
    desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.2";
    desc.rows = desc.columns = 16;
    desc.transferSyntax = syntax;
    std::filesystem::create_directories(std::filesystem::path(folder.File(name)).parent_path());
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File(name)));
}

// Counts the records of each kind below `record`.
void CountRecords(DcmDirectoryRecord& record, std::map<E_DirRecType, int>& counts) {
    // Recurses depth first and counts every descendant; `record` itself is not counted.
    for (unsigned long i = 0; i < record.cardSub(); ++i) {
        DcmDirectoryRecord* sub = record.getSub(i);
        ++counts[sub->getRecordType()];
        CountRecords(*sub, counts);
    }
}

// The tree of velmora-cli info below its top line, with the study lines only marked (a study record
// names no modality, so its label differs) and the images only counted (their labels are file names).
std::string Hierarchy(const std::string& path) {
    // The top line of the listing is skipped. A line with eight leading spaces counts as an image.
    // A line with four or five leading spaces counts as a study. Every other line is compared
    // verbatim.
    const CCliRun run = RunCliWords({"info", path});
    std::istringstream lines(run.out);
    std::string kept, line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line.rfind("        ", 0) == 0)
            kept += "image\n";
        else if (line.rfind("    ", 0) == 0 && line.rfind("      ", 0) != 0)
            kept += "study\n";
        else
            kept += line + "\n";
    }
    return kept;
}

std::set<std::string> DciodvfyErrors(const std::string& path) {
    std::set<std::string> errors;
    // The validator runs through the shell with the path in single quotes and stderr merged into
    // the pipe. Only lines beginning with "Error" are kept, in a set, so order and repeats do not
    // matter. A failed popen yields no errors.
    FILE* pipe = popen(("dciodvfy '" + path + "' 2>&1").c_str(), "r");
    if (!pipe)
        return errors;
    char line[1024];
    while (fgets(line, sizeof line, pipe))
        if (std::string(line).rfind("Error", 0) == 0)
            errors.insert(line);
    pclose(pipe);
    return errors;
}

} // namespace

TEST(MediaCommand, WritesACdFolderThatToolkitsReadBackIntoTheSameHierarchy) {
    CTestFolder source, out;
    const std::string studyA = "1.2.826.0.1.3680043.2.1143.88.1", studyB = "1.2.826.0.1.3680043.2.1143.88.2";
    // The inputs hold two patients, two studies and three series. Two inputs are RLE- and
    // JPEG-compressed, so the re-encoding of the copies is exercised.
    WriteImage(source, "a/one.dcm", "PID1", studyA, studyA + ".1", 1);
    WriteImage(source, "a/two.dcm", "PID1", studyA, studyA + ".1", 2, EXS_RLELossless);
    WriteImage(source, "a/three.dcm", "PID1", studyA, studyA + ".2", 1);
    WriteImage(source, "b/one-with-a-long-name.dcm", "PID2", studyB, studyB + ".1", 1, EXS_JPEGProcess14SV1);
    const std::string media = (out.Path() / "cd").string();
    const CCliRun run = RunCliWords({"media", source.Path().string(), "--out", media});
    ASSERT_EQ(run.status, 0) << run.Combined();

    // DCMTK reads the index: two patients, two studies, three series, four images.
    DcmDicomDir index((media + "/DICOMDIR").c_str());
    ASSERT_TRUE(index.error().good());
    std::map<E_DirRecType, int> counts;
    CountRecords(index.getRootRecord(), counts);
    EXPECT_EQ(counts[ERT_Patient], 2);
    EXPECT_EQ(counts[ERT_Study], 2);
    EXPECT_EQ(counts[ERT_Series], 3);
    EXPECT_EQ(counts[ERT_Image], 4);

    // File IDs keep to the profile: at most 8 upper-case letters, digits or '_' per component.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(media)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const auto relative = std::filesystem::relative(entry.path(), media);
        EXPECT_LE(std::distance(relative.begin(), relative.end()), 8) << relative;
        for (const auto& part : relative) {
            const std::string name = part.string();
            EXPECT_LE(name.size(), 8u) << relative;
            for (char c : name)
                EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << relative;
        }
        // Every copied image must be explicit little endian whatever its source transfer syntax;
        // the DICOMDIR itself is skipped.
        if (relative != "DICOMDIR") {
            DcmFileFormat copy;
            ASSERT_TRUE(copy.loadFile(entry.path().c_str()).good());
            EXPECT_EQ(copy.getDataset()->getOriginalXfer(), EXS_LittleEndianExplicit) << relative;
        }
    }
    // Four images plus the DICOMDIR.
    EXPECT_EQ(files, 5u);
    // The info listing of the index and that of the source folder must show the same tree.
    EXPECT_EQ(Hierarchy(media + "/DICOMDIR"), Hierarchy(source.Path().string() + "/"));
}

TEST(MediaCommand, DciodvfyFindsNothingNewInTheIndexOrTheCopies) {
    // Skips when the validator is not on the PATH.
    if (std::system("command -v dciodvfy >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dciodvfy is not installed";
    CTestFolder source, out;
    const std::string study = "1.2.826.0.1.3680043.2.1143.88.3";
    WriteImage(source, "one.dcm", "PID1", study, study + ".1", 1);
    const std::string media = (out.Path() / "cd").string();
    ASSERT_EQ(RunCliWords({"media", source.File("one.dcm"), "--out", media}).status, 0);
    EXPECT_TRUE(DciodvfyErrors(media + "/DICOMDIR").empty());
    const std::set<std::string> before = DciodvfyErrors(source.File("one.dcm"));
    // The copy may keep errors the source already had, but none of its own. The path is the first
    // patient, study, series and image in the written layout.
    for (const std::string& error : DciodvfyErrors(media + "/DICOM/PA000001/ST000001/SE000001/IM000001"))
        EXPECT_TRUE(before.count(error)) << error;
}

TEST(MediaCommand, RefusesAFolderThatHoldsAnything) {
    CTestFolder source, out;
    WriteImage(source, "one.dcm", "PID1", "1.2.3.4", "1.2.3.4.1", 1);
    // A DICOMDIR already in the output folder must stop the command with status 1. That file must
    // stay byte for byte as it was, and no DICOM folder may be created.
    WriteBytes(out.File("DICOMDIR"), "mine");
    const CCliRun run = RunCliWords({"media", source.File("one.dcm"), "--out", out.Path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("new or empty"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(out.File("DICOMDIR")), "mine");
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "DICOM"));
}
