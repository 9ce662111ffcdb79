/*
 * Checks that every command of the command-line tool that writes a file fails cleanly when the
 * write cannot finish. The cases are a save aimed at its own input, a per-process file-size limit,
 * a nearly full tmpfs, an export with nothing to write, and a link or FIFO sitting at the
 * destination. Slice makes noisy synthetic DICOM slices, and WritingCommands lists each writing
 * command aimed at one output folder. WriteOldFiles seeds the files those commands would replace,
 * and EntriesIn counts what is left. Each test runs the tool, then checks the exit status, the
 * stderr text, the untouched old files and the exact number of entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"

namespace fs = std::filesystem;

namespace {

// Every slice gets the same series and study UIDs, so all slices written by one test form a single
// series, told apart only by instance number.
CSyntheticImage Slice(int instance) {
    CSyntheticImage desc;
    desc.rows = desc.columns = 256;
    desc.instanceNumber = instance;
    desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.40";
    desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.41";
    // Noise, so that every picture written of it (a grey PNG too) is far larger than the room left.
    desc.pixel = [instance](unsigned, unsigned x, unsigned y, unsigned) {
        // The hash mixes x, y and the instance so that neighbouring pixels and different slices
        // differ; folding the high bits down and taking modulo 4096 keeps each value in 0..4095.
        const unsigned hash =
            (x * 73856093u) ^ (y * 19349663u) ^ (static_cast<unsigned>(instance) * 83492791u);
        return static_cast<int>((hash ^ (hash >> 13)) % 4096);
    };
    return desc;
}

// Counts every entry directly in the folder (files, links, FIFOs, folders) without recursing, so
// any leftover partial or temporary file raises the count.
size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Every command that writes a file, each given an existing file to replace in `out`.
struct WriteCase {
    // Label printed with each failed expectation; the link test also matches on it to leave out
    // the export case.
    const char* name;
    std::string arguments;
};

// The commands read slices from the "s" folder of in, and out is pasted in only as text, so a
// caller can pass a placeholder and substitute a real folder later. Each single-output command
// ends with its quoted output path, which the link test relies on when cutting the file name off
// the end.
std::vector<WriteCase> WritingCommands(const CTestFolder& in, const std::string& out) {
    const std::string slice = Quote(in.File("s/IM1.dcm"));
    return {
        {"render png", "render " + slice + " -o " + Quote(out + "/old.png")},
        {"render jpg", "render " + slice + " -o " + Quote(out + "/old.jpg")},
        {"save", "save " + slice + " --flip h -o " + Quote(out + "/old.dcm")},
        {"video", "video " + Quote(in.File("s")) + " --source series --frames -o " + Quote(out + "/old.avi")},
        {"video msvideo1",
         "video " + Quote(in.File("s")) + " --source series --codec msvideo1 -o " + Quote(out + "/old.avi")},
        {"export", "export " + Quote(in.File("s")) + " --source all --format bmp --out " + Quote(out)},
    };
}

// Writes the four three-byte "old" files; callers rerun it before every command so that each run
// is checked against fresh copies.
void WriteOldFiles(const std::string& out) {
    for (const char* name : {"old.png", "old.jpg", "old.dcm", "old.avi"})
        WriteBytes(out + "/" + name, "old");
}

} // namespace

// The output is spelled three ways that all reach the input: the same path, a symbolic link to it,
// and a detour through sub/..; each must be recognised as the input.
TEST(CliWriteFaults, SaveRefusesToWriteOverItsInput) {
    CTestFolder folder;
    ASSERT_TRUE(WriteSyntheticImage(Slice(1), folder.File("a.dcm")));
    fs::create_directory(folder.Path() / "sub");
    fs::create_symlink(folder.Path() / "a.dcm", folder.Path() / "link.dcm");
    const std::string before = ReadBytes(folder.File("a.dcm"));
    for (const std::string out : {"a.dcm", "link.dcm", "sub/../a.dcm"}) {
        const auto run = RunCliWords({"save", folder.File("a.dcm"), "--flip", "h", "-o", folder.File(out)});
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_NE(run.err.find("will not save over the input file"), std::string::npos) << run.err;
        // Exactly one newline means the refusal is a single line on stderr.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(ReadBytes(folder.File("a.dcm")), before);
    // Three entries are a.dcm, sub and link.dcm, so no output or temporary file was made.
    EXPECT_EQ(EntriesIn(folder.Path()), 3u);
}

// Writes cut short by a file-size limit (the disk filling part way) fail with the reason, exit 1,
// and leave the old file and no partial one.
TEST(CliWriteFaults, AFileSizeLimitFailsEveryWriteAndKeepsTheOldFiles) {
    CTestFolder in, out;
    fs::create_directory(in.Path() / "s");
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(WriteSyntheticImage(Slice(i), in.File("s/IM" + std::to_string(i) + ".dcm")));
    const std::string target = out.Path().string();
    for (const auto& c : WritingCommands(in, target)) {
        WriteOldFiles(target);
        // The "ulimit -f 4; " prefix caps the size of files the run may write; the noise in Slice
        // makes every output larger than that cap, so each write is cut off part way.
        const auto run = RunCliLine(c.arguments, "ulimit -f 4; ");
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.Combined();
        // A write past the size limit fails with EFBIG, whose system message is "File too large".
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << c.name << "\n" << run.err;
        for (const char* name : {"old.png", "old.jpg", "old.dcm", "old.avi"})
            EXPECT_EQ(ReadBytes(target + "/" + name), "old") << c.name << " " << name;
        // Four entries are just the old files, so no partial or temporary file remains.
        EXPECT_EQ(EntriesIn(target), 4u) << c.name;
    }
}

TEST(CliWriteFaults, AFullFileSystemFailsEveryWriteAndKeepsTheOldFiles) {
    CTestFolder in, out;
    fs::create_directory(in.Path() / "s");
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(WriteSyntheticImage(Slice(i), in.File("s/IM" + std::to_string(i) + ".dcm")));
    // A sub-folder of out becomes the mount point, which keeps the small file system inside the
    // test's own folder.
    const std::string target = out.File("small");
    fs::create_directory(target);
    // Room for the four old files and 4 KB more.
    if (mount("tmpfs", target.c_str(), "tmpfs", 0, "size=20k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    for (const auto& c : WritingCommands(in, target)) {
        WriteOldFiles(target);
        const auto run = RunCliLine(c.arguments);
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.Combined();
        // ENOSPC's system message is "No space left on device"; the tool must pass it on.
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << c.name << "\n" << run.err;
        for (const char* name : {"old.png", "old.jpg", "old.dcm", "old.avi"})
            EXPECT_EQ(ReadBytes(target + "/" + name), "old") << c.name << " " << name;
        EXPECT_EQ(EntriesIn(target), 4u) << c.name;
    }
    // The loop only uses EXPECT checks, which never return early, so this unmount is reached
    // whenever the mount succeeded.
    umount(target.c_str());
}

TEST(CliWriteFaults, AnExportThatWritesNothingFails) {
    CTestFolder folder;
    fs::create_directories(folder.Path() / "in");
    ASSERT_TRUE(WriteSyntheticImage(Slice(1), folder.File("in/IM1.dcm")));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(folder.File("in/IM1.dcm").c_str()).good());
    // DCMTK's remove hands the removed element to the caller, which must delete it.
    delete file.getDataset()->remove(DCM_PixelData);
    ASSERT_TRUE(file.saveFile(folder.File("in/IM1.dcm").c_str(), EXS_LittleEndianExplicit).good());
    const auto run = RunCliWords(
        {"export", folder.File("in"), "--source", "all", "--subfolders", "--out", folder.File("out")});
    // With --subfolders and an image lacking pixel data, nothing can be written; the run must
    // still fail with a summary naming the skipped file, and leave no empty sub-folder in out.
    EXPECT_EQ(run.status, 1) << run.Combined();
    EXPECT_NE(run.err.find("0 pictures written, 1 image skipped: IM1.dcm (no pixel data)"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(folder.Path() / "out")) << "no empty sub-folders";
}

namespace {

enum class Planted { Link, Fifo };

// A link is pointed at victim, while a FIFO ignores victim and is made readable and writable by
// its owner only.
void Plant(Planted kind, const std::string& path, const std::string& victim) {
    if (kind == Planted::Link)
        fs::create_symlink(victim, path);
    else
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

bool StillPlanted(Planted kind, const std::string& path) {
    // is_symlink does not follow the link, so this fails if the entry itself was replaced by a
    // regular file.
    return kind == Planted::Link ? fs::is_symlink(path) : fs::is_fifo(path);
}

} // namespace

// A link or a FIFO planted under the name a command writes is never written through nor replaced: a
// single output is refused with the reason, an export's picture takes the next free name.
TEST(CliWriteFaults, ALinkOrFifoAtTheDestinationIsNeverWrittenThrough) {
    CTestFolder in, elsewhere;
    fs::create_directory(in.Path() / "s");
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE(WriteSyntheticImage(Slice(i), in.File("s/IM" + std::to_string(i) + ".dcm")));
    const std::string victim = elsewhere.File("victim");
    WriteBytes(victim, "victim");
    for (const Planted kind : {Planted::Link, Planted::Fifo}) {
        // The error text expected from the tool for each kind of planted entry.
        const char* says = kind == Planted::Link ? "symbolic link" : "not a regular file";
        // "@OUT@" is a placeholder; every case gets its own fresh folder so that it starts with no
        // entries.
        for (const auto& c : WritingCommands(in, "@OUT@")) {
            // The export is left out here because it moves to a new name instead of failing; it is
            // checked below.
            if (std::string(c.name) == "export")
                continue;
            CTestFolder out;
            std::string arguments = c.arguments;
            // Five is the length of "@OUT@"; each command holds it once.
            arguments.replace(arguments.find("@OUT@"), 5, out.Path().string());
            // The output name follows the last '/', and the argument ends with the single closing
            // quote added by Quote, hence the extra 1 subtracted. For example, '.../old.png"'
            // yields old.png.
            const std::string target =
                arguments.substr(arguments.rfind('/') + 1, arguments.size() - arguments.rfind('/') - 2);
            Plant(kind, out.File(target), victim);
            const auto run = RunCliLine(arguments);
            EXPECT_EQ(run.status, 1) << c.name << "\n" << run.Combined();
            EXPECT_NE(run.err.find(says), std::string::npos) << c.name << "\n" << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_TRUE(StillPlanted(kind, out.File(target))) << c.name;
            // One entry means only the planted link or FIFO is left, with no output or temporary
            // file beside it.
            EXPECT_EQ(EntriesIn(out.Path()), 1u) << c.name;
        }

        // The names an export writes, learnt from a clean run.
        CTestFolder clean, out;
        const std::string exportWords = "export " + Quote(in.File("s")) + " --source all --format bmp --out ";
        // A run into an empty folder shows which file names the export picks for the two slices.
        ASSERT_EQ(RunCliLine(exportWords + Quote(clean.Path().string())).status, 0);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(clean.Path()))
            names.push_back(entry.path().filename().string());
        ASSERT_EQ(names.size(), 2u);
        for (const auto& name : names)
            Plant(kind, out.File(name), victim);
        const auto run = RunCliLine(exportWords + Quote(out.Path().string()));
        // The export succeeds because each picture falls back to another name instead of using the
        // planted one.
        EXPECT_EQ(run.status, 0) << run.Combined();
        for (const auto& name : names) {
            EXPECT_TRUE(StillPlanted(kind, out.File(name))) << name;
            // The fallback name puts "-2" before the extension; for example, a.bmp becomes
            // a-2.bmp.
            const std::string moved = name.substr(0, name.rfind('.')) + "-2" + name.substr(name.rfind('.'));
            EXPECT_TRUE(fs::is_regular_file(out.Path() / moved)) << moved;
            EXPECT_EQ(ReadBytes(out.File(moved)), ReadBytes(clean.File(name))) << moved;
        }
        // Four entries are the two planted ones and the two moved pictures.
        EXPECT_EQ(EntriesIn(out.Path()), 4u);
    }
    // After both kinds of planted entry have been tried, the file a link pointed at must be
    // unchanged.
    EXPECT_EQ(ReadBytes(victim), "victim");

    // The demo study too, which goes through the same writer.
    CTestFolder demo;
    fs::create_directories(demo.Path() / "xa-cine");
    // CINE0001 in xa-cine is one of the names the demo writes, so the link is planted there ahead
    // of it.
    fs::create_symlink(victim, demo.Path() / "xa-cine" / "CINE0001");
    const auto run = RunCliWords({"demo", demo.Path().string()});
    EXPECT_EQ(run.status, 1) << run.Combined();
    EXPECT_EQ(ReadBytes(victim), "victim");
    EXPECT_TRUE(fs::is_symlink(demo.Path() / "xa-cine" / "CINE0001"));
}

// The demo study on a disk that fills part way fails and leaves no cut file, visible or hidden.
TEST(CliWriteFaults, ADemoCutShortLeavesNoPartialFile) {
    CTestFolder demo;
    // A limit of 400 lets some demo files be written before one is cut off.
    const auto run = RunCliLine("demo " + Quote(demo.Path().string()), "ulimit -f 400; ");
    EXPECT_EQ(run.status, 1) << run.Combined();
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(demo.Path())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        // A name starting with '.' would be a hidden temporary file left by the cut-off write.
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        DcmFileFormat file;
        // Every regular file left must load as complete DICOM, so no truncated file was kept under
        // its final name.
        EXPECT_TRUE(file.loadFile(entry.path().string().c_str()).good()) << entry.path();
    }
    EXPECT_GT(files, 0u) << "the limit should let some files through";
}
