/*
 * Tests the path helpers of util/FileSystem in a temporary folder: existence checks that tell
 * files from folders, CreateDirectories on every level, and IsFolderWritable. Paths go in as wide
 * strings and reach the disk as UTF-8, including names outside ASCII.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestFolder.h"
#include "util/FileSystem.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

TEST(FileSystem, ExistenceQueriesTellFoldersFromFiles) {
    CTestFolder folder;
    WriteBytes(folder.File("a.dcm"), "x");
    fs::create_directory(folder.Path() / "sub");

    EXPECT_TRUE(FileExists(folder.WFile("a.dcm")));
    EXPECT_FALSE(DirectoryExists(folder.WFile("a.dcm")));
    EXPECT_TRUE(DirectoryExists(folder.WFile("sub")));
    // A trailing slash still names the folder.
    EXPECT_TRUE(DirectoryExists(folder.WFile("sub") + L"/"));
    EXPECT_FALSE(FileExists(folder.WFile("sub")));
    EXPECT_FALSE(FileExists(folder.WFile("missing")));
    EXPECT_FALSE(DirectoryExists(folder.WFile("missing")));
    EXPECT_FALSE(FileExists(folder.WFile("a.dcm") + L"/")); // a file is not a folder
    // An empty path is neither a file nor a folder.
    EXPECT_FALSE(FileExists(L""));
    EXPECT_FALSE(DirectoryExists(L""));
}

TEST(FileSystem, NamesOutsideAsciiReachTheDisk) {
    CTestFolder folder;
    const std::string name = "Bild \xC3\xA4\xE2\x82\xAC.png"; // ä and €
    WriteBytes(folder.File(name), "x");
    // The wide name comes from the UTF-8 bytes, and the check only passes if it is turned back
    // into the same bytes on disk.
    EXPECT_TRUE(FileExists(folder.WFile(name)));
}

TEST(FileSystem, CreateDirectoriesMakesEveryMissingLevel) {
    CTestFolder folder;
    fs::create_directory(folder.Path() / "x");
    EXPECT_TRUE(CreateDirectories(folder.WFile("x/y/z/")));
    EXPECT_TRUE(fs::is_directory(folder.Path() / "x" / "y" / "z"));

    // Without a trailing separator the last part is a folder too.
    EXPECT_TRUE(CreateDirectories(folder.WFile("p/q")));
    EXPECT_TRUE(fs::is_directory(folder.Path() / "p" / "q"));

    // Existing folders and doubled separators are no error.
    EXPECT_TRUE(CreateDirectories(folder.WFile("x//y/z/")));
}

TEST(FileSystem, CreateDirectoriesFailsWhereAFileStandsInTheWay) {
    // A file already holds the name, so neither the folder itself nor any level below it can be
    // made.
    CTestFolder folder;
    WriteBytes(folder.File("taken"), "x");
    EXPECT_FALSE(CreateDirectories(folder.WFile("taken/")));
    EXPECT_FALSE(CreateDirectories(folder.WFile("taken/below/")));
    // A failed call leaves no partial levels behind.
    EXPECT_FALSE(fs::exists(folder.Path() / "taken" / "below"));
}

TEST(FileSystem, CreateDirectoriesTakesABackslashAsPartOfAName) {
    CTestFolder folder;
    // Only the slash separates levels, so this makes a single folder whose name contains a
    // backslash.
    EXPECT_TRUE(CreateDirectories(folder.WFile("a\\b/")));
    EXPECT_TRUE(fs::is_directory(folder.Path() / "a\\b"));
    EXPECT_FALSE(fs::exists(folder.Path() / "a"));
}

// The check writes a probe into the folder and must remove it again, leaving the folder empty,
// with or without a trailing slash.
TEST(FileSystem, IsFolderWritableLeavesNoProbeBehind) {
    CTestFolder folder;
    EXPECT_TRUE(IsFolderWritable(Utf8ToWide(folder.Path().string())));
    EXPECT_TRUE(IsFolderWritable(Utf8ToWide(folder.Path().string()) + L"/"));
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST(FileSystem, IsFolderWritableFailsForMissingFoldersAndFiles) {
    CTestFolder folder;
    WriteBytes(folder.File("file"), "x");
    EXPECT_FALSE(IsFolderWritable(folder.WFile("missing")));
    // A file is never a writable folder, and the check leaves the file's content as it was.
    EXPECT_FALSE(IsFolderWritable(folder.WFile("file")));
    EXPECT_EQ(ReadBytes(folder.File("file")), "x");
}

TEST(FileSystem, IsFolderWritableFailsInAReadOnlyFolder) {
    // The superuser can write regardless of permissions, so the test would not show anything for
    // that user.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    CTestFolder folder;
    fs::create_directory(folder.Path() / "locked");
    // Owner may read and enter but not write, so the probe cannot be created.
    fs::permissions(folder.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(IsFolderWritable(folder.WFile("locked")));
    fs::permissions(folder.Path() / "locked", fs::perms::owner_all);
}
