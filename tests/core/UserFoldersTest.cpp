/*
 * Checks how the user folder lookups derive their results from the environment. Absolute XDG base
 * variables win, while empty, unset or relative ones fall back under HOME. Entries in
 * user-dirs.dirs name user directories with $HOME expanded, TMPDIR picks the temp folder, and the
 * process paths match what the system reports. Each test points HOME at a fresh CTestFolder
 * through CScopedEnvironment, and every folder result is expected to end in exactly one slash.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "ScopedEnvironment.h"
#include "TestFolder.h"
#include "util/UserFolders.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {
// With a name, the slash is appended here; with none, Path() / "" already yields a trailing
// separator. So a home at /tmp/h gives "/tmp/h/" either way, and "/tmp/h/Documents/" for
// "Documents".
std::wstring Folder(const CTestFolder& folder, const std::string& name = "") {
    return Utf8ToWide((folder.Path() / name).string()) + (name.empty() ? L"" : L"/");
}
} // namespace

TEST(UserFolders, BaseFoldersFollowTheirVariables) {
    CTestFolder home;
    CScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    // Values with and without a trailing slash, and a single-level root path, all come back with
    // exactly one trailing slash.
    environment.Set("XDG_CONFIG_HOME", "/cfg/here");
    environment.Set("XDG_DATA_HOME", "/data/here/");
    environment.Set("XDG_CACHE_HOME", "/cache");

    EXPECT_EQ(GetUserConfigFolder(), L"/cfg/here/");
    EXPECT_EQ(GetUserDataFolder(), L"/data/here/");
    EXPECT_EQ(GetUserCacheFolder(), L"/cache/");
}

TEST(UserFolders, BaseFoldersFallBackUnderHome) {
    CTestFolder home;
    CScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    environment.Clear("XDG_CONFIG_HOME");
    // An empty value is treated like an unset one.
    environment.Set("XDG_DATA_HOME", "");
    environment.Set("XDG_CACHE_HOME", "relative/cache"); // relative values are invalid

    const std::wstring base = Utf8ToWide(home.Path().string()) + L"/";
    EXPECT_EQ(GetHomeFolder(), base);
    EXPECT_EQ(GetUserConfigFolder(), base + L".config/");
    EXPECT_EQ(GetUserDataFolder(), base + L".local/share/");
    EXPECT_EQ(GetUserCacheFolder(), base + L".cache/");
}

TEST(UserFolders, UserDirectoriesComeFromUserDirsFile) {
    CTestFolder home;
    CScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    environment.Set("XDG_CONFIG_HOME", (home.Path() / "conf").string());
    fs::create_directory(home.Path() / "conf");
    // The file exercises a comment line, $HOME expansion, escaped quotes inside a value, leading
    // spaces before a key, a bare $HOME and an unquoted value.
    WriteBytes((home.Path() / "conf" / "user-dirs.dirs").string(),
               "# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente mit \\\"Zitat\\\"\"\n"
               "  XDG_PICTURES_DIR=\"/srv/pictures\"\n"
               "XDG_MUSIC_DIR=\"$HOME\"\n"
               "XDG_VIDEOS_DIR=relative\n");

    EXPECT_EQ(GetXdgUserFolder("DESKTOP", L"Desktop"), Folder(home, "Schreibtisch"));
    EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", L"Documents"), Folder(home, "Dokumente mit \"Zitat\""));
    EXPECT_EQ(GetXdgUserFolder("PICTURES", L"Pictures"), L"/srv/pictures/");
    EXPECT_EQ(GetXdgUserFolder("MUSIC", L"Music"), Folder(home));
    // An unusable entry falls back like a missing one.
    EXPECT_EQ(GetXdgUserFolder("VIDEOS", L"Videos"), Folder(home));
}

TEST(UserFolders, UserDirectoryWithoutEntryIsTheUsualFolderOrHome) {
    CTestFolder home;
    CScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    environment.Clear("XDG_CONFIG_HOME");

    // The usual folder is used only once it exists on disk; before that, the result is the home
    // folder itself.
    EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", L"Documents"), Folder(home));
    fs::create_directory(home.Path() / "Documents");
    EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", L"Documents"), Folder(home, "Documents"));
}

TEST(UserFolders, TempFolderFollowsTmpdir) {
    CScopedEnvironment environment;
    environment.Set("TMPDIR", "/var/tmp");
    EXPECT_EQ(GetTempFolder(), L"/var/tmp/");
    environment.Clear("TMPDIR");
    EXPECT_EQ(GetTempFolder(), L"/tmp/");
}

TEST(UserFolders, ProcessFoldersDescribeThisProcess) {
    const std::wstring executable = GetExecutablePath();
    EXPECT_EQ(executable, Utf8ToWide(fs::read_symlink("/proc/self/exe").string()));
    // Unlike the folder getters, the executable path carries no trailing slash.
    EXPECT_NE(executable.back(), L'/');
    EXPECT_EQ(GetWorkingFolder(), Utf8ToWide(fs::current_path().string()) + L"/");
}
