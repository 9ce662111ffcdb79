/*
 * Builds ZIP archives on the fly with libzip and checks how the program reads them in two ways.
 * Through the command line's info command, an archive must list like the folder it holds, and a
 * DICOMDIR inside it must index its images. Through ExtractZip directly, the checks cover
 * CZipLimits bounds, links, folder permissions and the removal of the extracted folder. WriteZip
 * turns a list of Entry values into an archive, and SliceBytes supplies real image bytes for
 * entries that must be images. Hostile or broken archives must fail with a one-line reason and
 * write nothing outside.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CliRunner.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "share/ZipReader.h"
#include "util/Utf8.h"

namespace {

// One archive member: its path inside the archive, its uncompressed content and, when link is set,
// a mark from WriteZip that makes the member a link whose content stands as its target.
struct Entry {
    std::string name;
    std::string bytes;
    bool link = false;
};

// Writes a ZIP file of the entries (deflated) with libzip.
void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
    int error = 0;
    // ZIP_TRUNCATE lets one path be written again without old entries surviving, as the hostile
    // loop does with hostile.zip for every case.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // zip_source_buffer with freep 0 neither copies nor owns the bytes, and libzip reads them only
    // when zip_close writes the archive. kept holds each content until then, and the reserve stops
    // a reallocation from moving short strings whose data lives inside the string object.
    std::vector<std::string> kept;
    kept.reserve(entries.size());
    for (const Entry& entry : entries) {
        kept.push_back(entry.bytes);
        zip_source_t* source = zip_source_buffer(archive, kept.back().data(), kept.back().size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        // For a link entry, puts a Unix mode into the high 16 bits of the external attributes,
        // where readers look for it when the system is ZIP_OPSYS_UNIX.
        if (entry.link)
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Writes a 16 by 16 synthetic image to the scratch file slice.dcm and returns its bytes; every
// call reuses that file. All slices share one study UID, and the series description and number
// come from the UID's last character: a UID ending in 2 gives "Series 2" and number 2, so the UID
// must be nonempty and end in a digit.
std::string SliceBytes(const CTestFolder& folder, const std::string& series, int instance) {
    CSyntheticImage desc;
    desc.studyInstanceUid = "1.2.826.0.1.3680043.2.1143.66.1";
    desc.seriesInstanceUid = series;
    desc.seriesDescription = "Series " + series.substr(series.size() - 1);
    desc.seriesNumber = series.back() - '0';
    desc.instanceNumber = instance;
    desc.rows = desc.columns = 16;
    const std::string path = folder.File("slice.dcm");
    EXPECT_TRUE(WriteSyntheticImage(desc, path));
    return ReadBytes(path);
}

} // namespace

// Three images in two series plus a text file: info must list the images by file name under Series
// 1 and Series 2, indented as a folder's would be, with the text file not between them.
TEST(ZipArchive, OpensAsTheFolderItHolds) {
    CTestFolder work;
    const std::string a = "1.2.826.0.1.3680043.2.1143.66.1.1", b = "1.2.826.0.1.3680043.2.1143.66.1.2";
    WriteZip(work.File("study.zip"), {{"study/a/1.dcm", SliceBytes(work, a, 1)},
                                      {"study/a/2.dcm", SliceBytes(work, a, 2)},
                                      {"study/b/1.dcm", SliceBytes(work, b, 1)},
                                      {"study/readme.txt", "not an image"}});
    const CCliRun run = RunCliWords({"info", work.File("study.zip")});
    ASSERT_EQ(run.status, 0) << run.Combined();
    EXPECT_NE(run.out.find("      Series 1\n        1.dcm\n        2.dcm\n      Series 2\n        1.dcm"),
              std::string::npos)
        << run.out;
}

// The media command writes a disc folder with a DICOMDIR; zipped with paths relative to that
// folder, the archive must be read through its DICOMDIR.
TEST(ZipArchive, ADicomdirInsideIndexesIt) {
    CTestFolder work, cd;
    const std::string a = "1.2.826.0.1.3680043.2.1143.66.1.1";
    std::filesystem::create_directories(work.Path() / "src");
    WriteBytes(work.File("src/1.dcm"), SliceBytes(work, a, 1));
    WriteBytes(work.File("src/2.dcm"), SliceBytes(work, a, 2));
    ASSERT_EQ(RunCliWords({"media", work.File("src"), "--out", (cd.Path() / "disc").string()}).status, 0);
    std::vector<Entry> entries;
    for (const auto& file : std::filesystem::recursive_directory_iterator(cd.Path() / "disc"))
        if (file.is_regular_file())
            entries.push_back({std::filesystem::relative(file.path(), cd.Path() / "disc").string(),
                               ReadBytes(file.path().string())});
    WriteZip(work.File("cd.zip"), entries);
    const CCliRun run = RunCliWords({"info", work.File("cd.zip")});
    ASSERT_EQ(run.status, 0) << run.Combined();
    // Images are named by their file IDs, as a DICOMDIR names them.
    EXPECT_NE(run.out.find("        IM000001\n        IM000002\n"), std::string::npos) << run.out;
}

TEST(ZipArchive, HostileArchivesAreRefusedWithTheirReasonAndWriteNothingOutside) {
    CTestFolder work;
    const std::string slice = SliceBytes(work, "1.2.3.1", 1);
    struct Case {
        const char* label;
        std::vector<Entry> entries;
        const char* reason;
    };
    // Every case must end with status 1, its reason on standard error as exactly one line, and no
    // escaped.dcm in /tmp or beside the test folder. The bomb holds 64 MiB (64u << 20 bytes) of
    // zeros, which deflate to a very small entry.
    const std::vector<Case> cases = {
        {"parent", {{"ok.dcm", slice}, {"../escaped.dcm", slice}}, "leaves the archive's folder"},
        {"absolute", {{"/tmp/escaped.dcm", slice}}, "leaves the archive's folder"},
        {"deep parent", {{"a/b/../../../escaped.dcm", slice}}, "leaves the archive's folder"},
        {"bomb", {{"zeros.dcm", std::string(64u << 20, '\0')}}, "bomb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteZip(work.File("hostile.zip"), c.entries);
        const CCliRun run = RunCliWords({"info", work.File("hostile.zip")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.dcm"));
        EXPECT_FALSE(std::filesystem::exists(work.Path().parent_path() / "escaped.dcm"));
    }
    // Not a ZIP file after all: a truncated one.
    WriteZip(work.File("cut.zip"), {{"a.dcm", slice}});
    const std::string bytes = ReadBytes(work.File("cut.zip"));
    WriteBytes(work.File("cut.zip"), bytes.substr(0, bytes.size() / 2));
    const CCliRun cut = RunCliWords({"info", work.File("cut.zip")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("ZIP"), std::string::npos) << cut.err;
}

TEST(ZipArchive, BoundsLinksAndTheLifeOfTheExtractedFolder) {
    CTestFolder work;
    // Three entries hold one byte each and the fourth is a link. With maxEntries 3 the four
    // entries are refused; with room for 10 entries but maxTotalBytes 2, the three one-byte
    // entries alone already pass the bound.
    WriteZip(work.File("many.zip"), {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"link", "/etc/passwd", true}});
    std::wstring error;
    CZipLimits limits;
    limits.maxEntries = 3;
    EXPECT_EQ(ExtractZip(Utf8ToWide(work.File("many.zip")), error, limits), nullptr);
    EXPECT_NE(error.find(L"more than the bound of 3"), std::wstring::npos);
    limits.maxEntries = 10;
    limits.maxTotalBytes = 2;
    EXPECT_EQ(ExtractZip(Utf8ToWide(work.File("many.zip")), error, limits), nullptr);
    EXPECT_NE(error.find(L"inflates past"), std::wstring::npos);

    // Default limits: extraction succeeds, entries land under GetFolder by their names, no link is
    // created, others get no permission on the folder, and dropping the last shared_ptr removes
    // the folder.
    std::shared_ptr<CExtractedZip> extracted = ExtractZip(Utf8ToWide(work.File("many.zip")), error);
    ASSERT_NE(extracted, nullptr) << WideToUtf8(error);
    const std::filesystem::path folder = extracted->GetFolder();
    EXPECT_EQ(ReadBytes((folder / "b").string()), "2");
    // symlink_status looks at the entry itself, so a link would count as existing wherever it
    // pointed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "link")));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    extracted.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}
