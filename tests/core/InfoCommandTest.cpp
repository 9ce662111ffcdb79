/*
 * Tests the CLI's info command end to end: each test writes small synthetic DICOM images into a
 * temporary folder, runs the CLI through RunCliWords and compares its exit status, standard output
 * and standard error with exact text or a phrase. Desc fills in the few labels the tree shows, and
 * Write stores an image under a path that may name subfolders. The expected trees show the printed
 * layout: "All Patients", then patient, study, series and file name, each level indented two more
 * spaces.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CliRunner.h"
#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"

namespace {

// The study time is "1200" followed by the study ID, so images given different IDs also differ in
// time; study "2" gets "12002". The 4 by 4 size keeps every file small.
CSyntheticImage Desc(const std::string& patient, const std::string& studyId, const std::string& study,
                     const std::string& series) {
    CSyntheticImage desc;
    desc.patientName = patient;
    desc.studyId = studyId;
    desc.studyTime = "1200" + studyId;
    desc.studyDescription = study;
    desc.seriesDescription = series;
    desc.rows = desc.columns = 4;
    return desc;
}

void Write(const CTestFolder& folder, const std::string& name, const CSyntheticImage& desc) {
    // Names such as "z/IM10" put the file in a subfolder that may not exist yet;
    // create_directories makes it and does nothing when it is already there.
    std::filesystem::create_directories(std::filesystem::path(folder.File(name)).parent_path());
    // A failed ASSERT here returns only from Write; the calling test goes on to its later checks.
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File(name)));
}

} // namespace

TEST(InfoCommand, PrintsTheBrowserTreeSortedByPatientName) {
    CTestFolder folder;
    // IM10 and IM9 share study "1" and its labels, so they land in one series; the tree lists IM9
    // before IM10, so file names are ordered by their number rather than character by character.
    Write(folder, "z/IM10", Desc("Zeta", "1", "Head", "Axial"));
    Write(folder, "z/IM9", Desc("Zeta", "1", "Head", "Axial"));
    // Study ID "2" with empty labels starts a second study under Zeta, printed as "OT" with "No
    // series description".
    Write(folder, "z/IM11", Desc("Zeta", "2", "", ""));
    // The lower-case "alpha" is still listed before "Zeta" in the ascending tree, so patient order
    // ignores case.
    Write(folder, "a/IM1", Desc("alpha", "1", "Chest\r\nlow dose", "Coronal"));
    // With every label empty the patient shows as "No name", which comes first in ascending order
    // and last in descending order.
    Write(folder, "n/IM1", Desc("", "", "", ""));
    const std::string zeta = "  Zeta\n"
                             "    Head\n"
                             "      Axial\n"
                             "        IM9\n"
                             "        IM10\n"
                             "    OT\n"
                             "      No series description\n"
                             "        IM11\n";
    const std::string alpha = "  alpha\n"
                              "    Chest  low dose\n" // a line break in a label stays on its line
                              "      Coronal\n"
                              "        IM1\n";
    const std::string unnamed = "  No name\n"
                                "    OT\n"
                                "      No series description\n"
                                "        IM1\n";
    const std::string root = folder.File("");
    // With no option the tree is ascending.
    const CCliRun ascending = RunCliWords({"info", root});
    EXPECT_EQ(ascending.status, 0) << ascending.err;
    EXPECT_EQ(ascending.out, "All Patients\n" + unnamed + alpha + zeta);
    const CCliRun descending = RunCliWords({"info", "--descending", root});
    EXPECT_EQ(descending.status, 0);
    // The descending run reverses only the patients: the zeta block is reused unchanged, so IM9
    // still precedes IM10.
    EXPECT_EQ(descending.out, "All Patients\n" + zeta + alpha + unnamed);
}

TEST(InfoCommand, FilesPicturesAndFailures) {
    CTestFolder folder;
    Write(folder, "one.dcm", Desc("Single", "7", "", "Only"));
    CPicture picture(3, 2);
    ASSERT_TRUE(SavePicture(picture, folder.File("picture.png")));
    std::filesystem::create_directories(folder.File("empty"));
    // Each case pairs an argument list with its exit status (0 success, 1 an input that cannot be
    // read, 2 a usage error) and its output; a single DICOM file still prints a full tree ending
    // in its own file name, while a PNG prints only its name.
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out;
        std::string err; // what standard error holds (in full when `exact`)
        bool exact;
    } cases[] = {
        {{"info", folder.File("one.dcm")},
         0,
         "All Patients\n  Single\n    OT\n      Only\n        one.dcm\n",
         "",
         true},
        {{"info", folder.File("picture.png")}, 0, "picture.png\n", "", true},
        {{"info", folder.File("missing")},
         1,
         "",
         "Could not open file " + folder.File("missing") + "\n",
         true},
        {{"info", folder.File("empty") + "/"},
         1,
         "",
         "Not found Dicom images in " + folder.File("empty") + "/\n",
         true},
        {{"info"}, 2, "", "Usage: velmora-cli info", false},
        {{"info", "--ascending", folder.File("one.dcm")}, 2, "", "unknown option '--ascending'", false},
        {{"info", folder.File("one.dcm"), folder.File("picture.png")}, 2, "", "takes one PATH", false},
    };
    for (const auto& c : cases) {
        const CCliRun run = RunCliWords(c.words);
        // Labels each failure with the path, or with "info" when no argument was given.
        const std::string what = c.words.size() > 1 ? c.words[1] : c.words[0];
        EXPECT_EQ(run.status, c.status) << what;
        EXPECT_EQ(run.out, c.out) << what;
        if (c.exact) {
            EXPECT_EQ(run.err, c.err) << what;
        } else {
            // Usage errors are checked by a phrase only, and the actual standard error is printed
            // when the phrase is missing.
            EXPECT_NE(run.err.find(c.err), std::string::npos) << what << ": " << run.err;
        }
    }
}

// A folder is scanned whatever ends its name, by every command that takes a PATH to scan.
TEST(InfoCommand, FolderNamedWithoutSlashIsScanned) {
    CTestFolder folder;
    Write(folder, "scans/a/IM1", Desc("Alpha", "1", "Head", "Axial"));
    const std::string tree = "All Patients\n  Alpha\n    Head\n      Axial\n        IM1\n";
    // Both spellings, with and without a trailing slash, must print the same tree.
    for (const std::string& path : {folder.File("scans"), folder.File("scans") + "/"}) {
        const CCliRun info = RunCliWords({"info", path});
        EXPECT_EQ(info.status, 0) << path << ": " << info.err;
        EXPECT_EQ(info.out, tree) << path;
    }
    // export and video also get the slash-less name; each must write output: a non-empty pictures
    // folder and an AVI file.
    const CCliRun exported = RunCliWords({"export", folder.File("scans"), "--out", folder.File("pictures")});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_FALSE(std::filesystem::is_empty(folder.File("pictures")));
    const CCliRun video = RunCliWords({"video", folder.File("scans"), "--out", folder.File("cine.avi")});
    EXPECT_EQ(video.status, 0) << video.err;
    EXPECT_TRUE(std::filesystem::exists(folder.File("cine.avi")));
}

// A file cut inside its pixel data: one line, with DCMTK's account of what is missing, and nothing
// from DCMTK's own log.
TEST(InfoCommand, TruncatedFileGivesItsReasonInOneLine) {
    CTestFolder folder;
    CSyntheticImage desc = Desc("Cut", "1", "", "");
    desc.columns = 65;
    desc.rows = 64; // 8,320 bytes of 16-bit pixels
    Write(folder, "whole.dcm", desc);
    const std::string bytes = ReadBytes(folder.File("whole.dcm"));
    // The cut comes off the end of the file, inside the pixel data: of its 8,320 bytes, dropping
    // 128 leaves 8,192 and dropping 129 leaves the odd count 8,191.
    for (size_t missing : {size_t(128), size_t(129)}) {
        const std::string cut = folder.File("cut" + std::to_string(missing) + ".dcm");
        WriteBytes(cut, bytes.substr(0, bytes.size() - missing));
        const std::string held = missing == 128 ? "8,192" : "8,191";
        const std::string reason =
            "Not a readable DICOM file (truncated Pixel Data (7FE0,0010): " + held + " of 8,320 bytes)";
        const CCliRun info = RunCliWords({"info", cut});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.out, "");
        // info puts the reason after "Could not open file" and the path, while tags puts it after
        // its own "cannot read" prefix; both keep standard error to this one line.
        EXPECT_EQ(info.err, "Could not open file " + cut + ": " + reason + "\n");
        const CCliRun tags = RunCliWords({"tags", cut});
        EXPECT_EQ(tags.status, 1);
        EXPECT_EQ(tags.err, "velmora-cli: cannot read " + cut +
                                ": truncated Pixel Data (7FE0,0010): " + held + " of 8,320 bytes\n");
    }
}
