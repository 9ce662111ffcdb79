/*
 * Tests replacing a file's contents through a temporary file beside it, using CReplacementFile and
 * ReplaceFileContents. Each test works in a CTestFolder and checks two things: the target's bytes,
 * and the number of folder entries, which shows no temporary file outlives a commit, a failure,
 * destruction or a signal. Failures are staged in three ways: in the test process, in a forked
 * child under a file size limit, or on a small tmpfs mount. They must return an exact errno or
 * kTargetIs* code. Forked children and pipes also show that cleanup of stale temporary files
 * spares a write still running in another process.
 */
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

// Counts the entries directly inside `folder`, hidden ones included, without recursing; a count
// equal to the expected visible files proves nothing temporary was left.
size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Runs `write` in a child process whose files may not grow past `limit` bytes (a disk that fills up
// part way) and returns what it returned.
int WithFileSizeLimit(rlim_t limit, const std::function<int()>& write) {
    // The limit is applied in the child only, so the test process itself can still write files of
    // any size afterwards.
    const pid_t child = fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child, so the writer's own error code can be returned.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit value{limit, limit};
        setrlimit(RLIMIT_FSIZE, &value);
        // Only the low eight bits of an exit status reach the parent; errno values such as EFBIG
        // fit, so the parent sees the code unchanged.
        _exit(write() & 0xff);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal yields -1, which never equals an expected error code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ReplacementFile, ReplacesKeepingPermissionsAndLinksWhenAsked) {
    CTestFolder folder;
    WriteBytes(folder.File("a.txt"), "old");
    chmod(folder.File("a.txt").c_str(), 0640);
    fs::create_symlink(folder.Path() / "a.txt", folder.Path() / "link.txt");

    EXPECT_EQ(ReplaceFileContents(folder.WFile("link.txt"), "new", LinkAtTarget::Follow), 0);
    EXPECT_EQ(ReadBytes(folder.File("a.txt")), "new");
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.txt"));
    struct stat info;
    ASSERT_EQ(stat(folder.File("a.txt").c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReplaceFileContents(folder.WFile("b.txt"), ""), 0);
    EXPECT_TRUE(fs::exists(folder.Path() / "b.txt"));
    EXPECT_EQ(EntriesIn(folder.Path()), 3u);
}

// The destination is chosen at Commit and may differ from the name given at construction; that
// construction name is never created.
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
    // Only known.dcm remains: neither incoming.dcm, nor other.dcm from the refused second commit,
    // nor a temporary file.
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    // A name in a folder that does not exist fails and leaves no temporary file.
    {
        CReplacementFile file(folder.WFile("incoming.dcm"));
        // The commit into a missing folder fails, and leaving the scope still removes the
        // temporary file, so the count stays at 1.
        EXPECT_NE(file.Commit(folder.WFile("missing/known.dcm")), 0);
    }
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(ReplacementFile, TheTemporaryFileKeepsTheExtensionAndGoesWhenDiscarded) {
    CTestFolder folder;
    {
        CReplacementFile file(folder.WFile("video.avi"));
        ASSERT_TRUE(file.IsOpen());
        // The temporary name ends with the target's extension and lives in the target's own
        // folder.
        EXPECT_EQ(fs::path(file.GetTemporaryPath()).extension(), ".avi");
        EXPECT_EQ(fs::path(file.GetTemporaryPath()).parent_path(), folder.Path());
        std::fputs("half", file.GetFile());
    } // neither committed nor discarded
    // Destruction without Commit removes the temporary file with its half-written contents.
    EXPECT_EQ(EntriesIn(folder.Path()), 0u);
}

// Every case must return its exact error, leave keep.txt holding "old" and leave exactly one entry
// in the folder.
TEST(ReplacementFile, FailuresLeaveTheOldFileAndNothingElse) {
    CTestFolder folder;
    WriteBytes(folder.File("keep.txt"), "old");
    // 100000 bytes are far past the 4096-byte limit of the disk-full case, so that write must fail
    // part way.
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
             // Runs in a forked child, so the size limit and the EFBIG failure never affect the
             // test process.
             return WithFileSizeLimit(4096,
                                      [&] { return ReplaceFileContents(folder.WFile("keep.txt"), big); });
         },
         EFBIG},
        {"writer failed",
         [&] {
             CReplacementFile file(folder.WFile("keep.txt"));
             std::fputs("partial", file.GetFile());
             // The recorded EIO makes Commit return that code, and keep.txt must still read "old"
             // afterwards.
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
    // For a plain errno, DescribeWriteError gives the system's message text.
    EXPECT_EQ(DescribeWriteError(ENOSPC), L"No space left on device");
}

// A real full file system, where the test may mount one (root in a sandbox); skipped elsewhere.
TEST(ReplacementFile, AFullFileSystemReportsNoSpace) {
    CTestFolder folder;
    const std::string mountPoint = folder.File("small");
    fs::create_directory(mountPoint);
    // Mounting needs privileges; without them the test is skipped rather than failed.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    WriteBytes(mountPoint + "/keep.txt", "old");
    // 200000 bytes cannot fit in a 64k tmpfs, so the write runs out of space part way through.
    const int error = ReplaceFileContents(Utf8ToWide(mountPoint + "/keep.txt"), std::string(200000, 'x'));
    EXPECT_EQ(ReadBytes(mountPoint + "/keep.txt"), "old");
    EXPECT_EQ(EntriesIn(mountPoint), 1u);
    umount(mountPoint.c_str());
    EXPECT_EQ(error, ENOSPC);
}

// IsSameFile compares the files reached, not the spellings. A dot-dot path and a link both reach
// a. A different file with equal contents does not match, and a missing path compares false.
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

// A link or a special file at the target is never written through nor replaced, whether it was there
// before the write began or appeared during it; nothing is left behind.
TEST(ReplacementFile, ALinkOrSpecialFileAtTheTargetIsRefused) {
    CTestFolder folder;
    WriteBytes(folder.File("victim.txt"), "victim");
    fs::create_symlink(folder.Path() / "victim.txt", folder.Path() / "link.txt");
    // A dangling link must also count as a link, even though nothing exists at its end.
    fs::create_symlink(folder.Path() / "missing.txt", folder.Path() / "dangling.txt");
    ASSERT_EQ(mkfifo(folder.File("fifo.txt").c_str(), 0600), 0);
    fs::create_directory(folder.Path() / "folder.txt");
    struct Case {
        const char* name;
        int error;
    } cases[] = {{"link.txt", kTargetIsLink},
                 {"dangling.txt", kTargetIsLink},
                 {"fifo.txt", kTargetIsNotRegular},
                 {"folder.txt", kTargetIsNotRegular}};
    // Both the write and IsReplaceableTarget must refuse every case, each write with its specific
    // code.
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceFileContents(folder.WFile(c.name), "new"), c.error) << c.name;
        EXPECT_FALSE(IsReplaceableTarget(folder.WFile(c.name))) << c.name;
    }
    EXPECT_NE(DescribeWriteError(kTargetIsLink).find(L"symbolic link"), std::wstring::npos);
    EXPECT_NE(DescribeWriteError(kTargetIsNotRegular).find(L"not a regular file"), std::wstring::npos);

    // Planted while the file was being written.
    {
        // The link is planted after the temporary file is open, so only a check made at commit
        // time can catch it.
        CReplacementFile file(folder.WFile("late.txt"));
        ASSERT_TRUE(file.IsOpen());
        std::fputs("new", file.GetFile());
        fs::create_symlink(folder.Path() / "victim.txt", folder.Path() / "late.txt");
        EXPECT_EQ(file.Commit(), kTargetIsLink);
    }
    {
        CReplacementFile file(folder.WFile("late-fifo.txt"));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(mkfifo(folder.File("late-fifo.txt").c_str(), 0600), 0);
        EXPECT_EQ(file.Commit(), kTargetIsNotRegular);
    }
    EXPECT_EQ(ReadBytes(folder.File("victim.txt")), "victim");
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.txt"));
    EXPECT_TRUE(fs::is_fifo(folder.Path() / "fifo.txt"));
    EXPECT_TRUE(fs::is_fifo(folder.Path() / "late-fifo.txt"));
    // Seven entries: victim, link, dangling, fifo, folder, and the planted late.txt and
    // late-fifo.txt. Neither late case left a temporary file.
    EXPECT_EQ(EntriesIn(folder.Path()), 7u);

    // An export takes the next free name instead.
    EXPECT_EQ(AvoidPlantedTarget(folder.WFile("link.txt")), folder.WFile("link-2.txt"));
    // AvoidPlantedTarget numbers from -2, so link.txt gives link-2.txt. With fifo-2.txt taken by a
    // regular file, fifo.txt gives fifo-3.txt. A regular file or a missing name keeps its own
    // name.
    WriteBytes(folder.File("fifo-2.txt"), "taken");
    EXPECT_EQ(AvoidPlantedTarget(folder.WFile("fifo.txt")), folder.WFile("fifo-3.txt"));
    EXPECT_EQ(AvoidPlantedTarget(folder.WFile("victim.txt")), folder.WFile("victim.txt"));
    EXPECT_EQ(AvoidPlantedTarget(folder.WFile("new.txt")), folder.WFile("new.txt"));
}

// Temporary files of a process that was killed are removed by the next write in their folder; those
// of a write still going on, and files that only look alike, are not.
TEST(ReplacementFile, StaleTemporaryFilesAreRemovedByTheNextWrite) {
    // The child opens its temporary file, reports ready, then blocks on the go pipe, so its
    // temporary file exists throughout the parent's write.
    CTestFolder folder;
    // Another process writing in the folder meanwhile.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        CReplacementFile file(folder.WFile("running.dcm"));
        char signal = 'r';
        if (!file.IsOpen() || write(ready[1], &signal, 1) != 1 || read(go[0], &signal, 1) != 1)
            _exit(2);
        _exit(file.Commit() == 0 ? 0 : 1);
    }
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    // These follow the temporary naming pattern with lower-case hex digits but were written by the
    // parent and belong to no running write. The upper-case variant does not match the pattern.
    WriteBytes(folder.File(".a.dcm.0123456789ab.tmp.dcm"), "stale");
    WriteBytes(folder.File(".b.avi.00000000cafe.tmp.avi"), "stale");
    WriteBytes(folder.File(".notes.txt"), "the user's");
    WriteBytes(folder.File(".c.dcm.0123456789AB.tmp.dcm"), "not ours: upper case");
    // This unrelated write in the same folder is what must clear the stale files.
    ASSERT_EQ(ReplaceFileContents(folder.WFile("x.txt"), "x"), 0);
    EXPECT_FALSE(fs::exists(folder.Path() / ".a.dcm.0123456789ab.tmp.dcm"));
    EXPECT_FALSE(fs::exists(folder.Path() / ".b.avi.00000000cafe.tmp.avi"));
    EXPECT_TRUE(fs::exists(folder.Path() / ".notes.txt"));
    EXPECT_TRUE(fs::exists(folder.Path() / ".c.dcm.0123456789AB.tmp.dcm"));
    ASSERT_EQ(write(go[1], &signal, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // The child's commit succeeding shows its temporary file survived the parent's cleanup.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the running write was disturbed";
    EXPECT_TRUE(fs::exists(folder.Path() / "running.dcm"));
    // Four entries remain: .notes.txt, the upper-case look-alike, x.txt and running.dcm.
    EXPECT_EQ(EntriesIn(folder.Path()), 4u);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
}

// SIGTERM or SIGINT during a write removes its temporary file, and the process still ends by the signal.
TEST(ReplacementFile, ASignalRemovesTheTemporaryFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        CTestFolder folder;
        const pid_t child = fork();
        if (child == 0) {
            // The handlers are installed only in the child, so the test process keeps its default
            // signal handling.
            RemoveTemporaryFilesOnSignals();
            CReplacementFile file(folder.WFile("out.avi"));
            std::fputs("partial", file.GetFile());
            // Flushing makes the temporary file hold data on disk when the signal arrives.
            std::fflush(file.GetFile());
            ::kill(::getpid(), signal);
            // Reached only if the signal failed to end the process, in which case the WIFSIGNALED
            // check below fails.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The status must show death by the same signal, not a normal exit, and the folder must be
        // empty.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(EntriesIn(folder.Path()), 0u) << signal;
    }
}
