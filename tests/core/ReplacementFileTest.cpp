#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFolder.h"
#include "util/FileSystem.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Runs `write` in a child process whose files may not grow past `limit` bytes (a disk that fills up
// part way) and returns what it returned.
int WithFileSizeLimit(rlim_t limit, const std::function<int()>& write) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit value{limit, limit};
        setrlimit(RLIMIT_FSIZE, &value);
        _exit(write() & 0xff);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ReplacementFile, ReplacesKeepingPermissionsAndLinks) {
    CTestFolder folder;
    WriteBytes(folder.File("a.txt"), "old");
    chmod(folder.File("a.txt").c_str(), 0640);
    fs::create_symlink(folder.Path() / "a.txt", folder.Path() / "link.txt");

    EXPECT_EQ(ReplaceFileContents(folder.WFile("link.txt"), "new"), 0);
    EXPECT_EQ(ReadBytes(folder.File("a.txt")), "new");
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.txt"));
    struct stat info;
    ASSERT_EQ(stat(folder.File("a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReplaceFileContents(folder.WFile("b.txt"), ""), 0);
    EXPECT_TRUE(fs::exists(folder.Path() / "b.txt"));
    EXPECT_EQ(EntriesIn(folder.Path()), 3u);
}

TEST(ReplacementFile, ANameChosenAtCommitGetsTheContentsAndNothingElseIsLeft) {
    CTestFolder folder;
    WriteBytes(folder.File("known.dcm"), "older copy");
    {
        CReplacementFile file(folder.WFile("incoming.dcm"));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_GE(std::fputs("received", file.GetFile()), 0);
        EXPECT_EQ(file.Commit(folder.WFile("known.dcm")), 0);
        // A second commit changes nothing.
        EXPECT_NE(file.Commit(folder.WFile("other.dcm")), 0);
    }
    EXPECT_EQ(ReadBytes(folder.File("known.dcm")), "received");
    EXPECT_FALSE(fs::exists(folder.Path() / "incoming.dcm"));
    EXPECT_FALSE(fs::exists(folder.Path() / "other.dcm"));
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    // A name in a folder that does not exist fails and leaves no temporary file.
    {
        CReplacementFile file(folder.WFile("incoming.dcm"));
        EXPECT_NE(file.Commit(folder.WFile("missing/known.dcm")), 0);
    }
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(ReplacementFile, TheTemporaryFileKeepsTheExtensionAndGoesWhenDiscarded) {
    CTestFolder folder;
    {
        CReplacementFile file(folder.WFile("video.avi"));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(fs::path(file.GetTemporaryPath()).extension(), ".avi");
        EXPECT_EQ(fs::path(file.GetTemporaryPath()).parent_path(), folder.Path());
        std::fputs("half", file.GetFile());
    } // neither committed nor discarded
    EXPECT_EQ(EntriesIn(folder.Path()), 0u);
}

TEST(ReplacementFile, FailuresLeaveTheOldFileAndNothingElse) {
    CTestFolder folder;
    WriteBytes(folder.File("keep.txt"), "old");
    const std::string big(100000, 'x');
    struct Case {
        const char* name;
        std::function<int()> write;
        int error;
    } cases[] = {
        // The target's folder is a file now.
        {"folder replaced by a file",
         [&] { return ReplaceFileContents(folder.WFile("keep.txt/inner.txt"), "x"); }, ENOTDIR},
        {"disk full part way",
         [&] {
             return WithFileSizeLimit(4096,
                                      [&] { return ReplaceFileContents(folder.WFile("keep.txt"), big); });
         },
         EFBIG},
        {"writer failed",
         [&] {
             CReplacementFile file(folder.WFile("keep.txt"));
             std::fputs("partial", file.GetFile());
             file.Fail(EIO);
             return file.Commit();
         },
         EIO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.write(), c.error) << c.name;
        EXPECT_EQ(ReadBytes(folder.File("keep.txt")), "old") << c.name;
        EXPECT_EQ(EntriesIn(folder.Path()), 1u) << c.name;
    }
    EXPECT_EQ(DescribeWriteError(ENOSPC), L"No space left on device");
}

// A real full file system, where the test may mount one (root in a sandbox); skipped elsewhere.
TEST(ReplacementFile, AFullFileSystemReportsNoSpace) {
    CTestFolder folder;
    const std::string mountPoint = folder.File("small");
    fs::create_directory(mountPoint);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    WriteBytes(mountPoint + "/keep.txt", "old");
    const int error = ReplaceFileContents(Utf8ToWide(mountPoint + "/keep.txt"), std::string(200000, 'x'));
    EXPECT_EQ(ReadBytes(mountPoint + "/keep.txt"), "old");
    EXPECT_EQ(EntriesIn(mountPoint), 1u);
    umount(mountPoint.c_str());
    EXPECT_EQ(error, ENOSPC);
}

TEST(FileSystem, IsSameFileFollowsLinksAndDotDot) {
    CTestFolder folder;
    WriteBytes(folder.File("a"), "x");
    WriteBytes(folder.File("b"), "x");
    fs::create_directory(folder.Path() / "sub");
    fs::create_symlink(folder.Path() / "a", folder.Path() / "sub" / "l");
    EXPECT_TRUE(IsSameFile(folder.WFile("a"), folder.WFile("sub/../a")));
    EXPECT_TRUE(IsSameFile(folder.WFile("sub/l"), folder.WFile("a")));
    EXPECT_FALSE(IsSameFile(folder.WFile("a"), folder.WFile("b")));
    EXPECT_FALSE(IsSameFile(folder.WFile("a"), folder.WFile("missing")));
}
