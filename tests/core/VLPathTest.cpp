/*
 * Checks the path table. InitPaths fills each entry from the environment of the running process
 * and ends every folder with a slash. Entries outside the table ignore writes and read as empty.
 * The folder helpers are plain text operations that accept either separator. GetPaths hands out
 * one shared table.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "ScopedEnvironment.h"
#include "TestFolder.h"
#include "app/VLPath.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

TEST(VLPath, InitPathsFillsTheTableOfThisPlatform) {
    CTestFolder home;
    // The Documents folder is created under the fake home, and GetDocumentsFolder then reports it.
    fs::create_directory(home.Path() / "Documents");
    CScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    // These XDG folders need not exist: the expected entries below show that InitPaths copies them
    // with a slash appended.
    environment.Set("XDG_CONFIG_HOME", "/xdg/config");
    environment.Set("XDG_DATA_HOME", "/xdg/data");
    environment.Set("XDG_CACHE_HOME", "/xdg/cache");
    environment.Set("TMPDIR", "/xdg/tmp");

    CVLPath paths;
    EXPECT_TRUE(paths.InitPaths());
    const std::wstring base = Utf8ToWide(home.Path().string()) + L"/";
    // The executable entry is the resolved link of the running process and, unlike the folders,
    // has no trailing slash. Its folder keeps the slash, so /build/tests/run gives /build/tests/.
    const std::wstring executable = Utf8ToWide(fs::read_symlink("/proc/self/exe").string());

    EXPECT_EQ(paths.GetPath(PATH_WORKING), Utf8ToWide(fs::current_path().string()) + L"/");
    EXPECT_EQ(paths.GetPath(PATH_EXECUTABLE), executable);
    EXPECT_EQ(paths.GetExecutableFolder(), executable.substr(0, executable.rfind(L'/') + 1));
    EXPECT_EQ(paths.GetPath(PATH_UNUSED), L"");
    EXPECT_EQ(paths.GetPath(PATH_TEMP), L"/xdg/tmp/");
    EXPECT_EQ(paths.GetPath(PATH_CONFIG), L"/xdg/config/");
    EXPECT_EQ(paths.GetPath(PATH_DATA), L"/xdg/data/");
    EXPECT_EQ(paths.GetPath(PATH_CACHE), L"/xdg/cache/");
    EXPECT_EQ(paths.GetPath(PATH_APPLICATIONS), L"/xdg/data/applications/");
    EXPECT_EQ(paths.GetPath(PATH_HOME), base);
    EXPECT_EQ(paths.GetDocumentsFolder(), base + L"Documents/");
    EXPECT_EQ(paths.GetAppConfigFolder(), L"/xdg/config/Velmora/");

    // Every entry except the executable file and the unused slot must be a non-empty folder ending
    // in a slash.
    for (int i = 0; i < PATH_COUNT; ++i) {
        if (i == PATH_EXECUTABLE || i == PATH_UNUSED)
            continue;
        SCOPED_TRACE(i);
        ASSERT_FALSE(paths.GetPath(i).empty());
        EXPECT_EQ(paths.GetPath(i).back(), L'/');
    }
}

TEST(VLPath, IndicesOutsideTheTableAreEmpty) {
    CVLPath paths;
    // Index PATH_COUNT and index -1 lie outside the table, so these writes are dropped and the
    // reads below return empty.
    paths.SetPath(PATH_COUNT, L"/nowhere/");
    paths.SetPath(-1, L"/nowhere/");
    EXPECT_EQ(paths.GetPath(PATH_COUNT), L"");
    EXPECT_EQ(paths.GetPath(-1), L"");
    EXPECT_EQ(paths.GetAppConfigFolder(), L""); // no config folder, no application folder
    // A config entry without its slash still yields a slash-terminated application folder.
    paths.SetPath(PATH_CONFIG, L"/cfg");
    EXPECT_EQ(paths.GetAppConfigFolder(), L"/cfg/Velmora/");
}

TEST(VLPath, PathMethodsAreTheTextHelpers) {
    CVLPath paths;
    EXPECT_EQ(paths.GetFileName(L"C:\\a\\b.dcm"), L"b.dcm");
    // GetFolder keeps the separator it was given at the end of the folder.
    EXPECT_EQ(paths.GetFolder(L"C:\\a\\b.dcm", L'\\'), L"C:\\a\\");
    // The only dot is in a folder name, so there is no extension to remove.
    EXPECT_EQ(paths.RemoveExtension(L"/a.b/c"), L"/a.b/c");
    EXPECT_TRUE(paths.EndsWithBackslash(L"/a/"));
}

TEST(VLPath, GetPathsSharesOneTable) {
    auto first = GetPaths();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, GetPaths());
}
