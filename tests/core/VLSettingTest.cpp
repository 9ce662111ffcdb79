/*
 * Tests the settings object against a real configuration file and real preset files in a temporary
 * folder. Each settings object gets its path table and store from the fixture. Records load with
 * LoadAll and are read through getters; setters write at once, and SaveAll writes the records too.
 * A second store opened on the same file stands for the next run of the program. Preset files are
 * looked up in the user's config folder, beside the executable and in the shared data folder, and
 * are saved only to the user's copy.
 */
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/ConfigSettingsStore.h"
#include "app/PresetFilePaths.h"
#include "app/VLPath.h"
#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "export/PrintOptions.h"
#include "util/FileSystem.h"
#include "util/MessageService.h"
#include "util/UserFolders.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {
// Settings on a configuration file in a temporary folder, with a path table of that folder.
class VLSettingTest : public testing::Test {
protected:
    // Every folder points into the temporary folder. The installed preset file is therefore looked
    // for under bin/settings, and the user's preset copy goes under config.
    VLSettingTest() {
        paths->SetPath(PATH_DOCUMENTS, L"/home/test/Documents/");
        paths->SetPath(PATH_CONFIG, folder.WFile("config") + L"/");
        paths->SetPath(PATH_EXECUTABLE_FOLDER, folder.WFile("bin") + L"/");
    }

    // Every call opens a fresh store on the same configuration file, so an object built later sees
    // what an earlier one wrote.
    std::unique_ptr<CVLSetting> MakeSettings() {
        auto settings = std::make_unique<CVLSetting>(CConfigSettingsStore::OpenFile(ConfigFile()));
        settings->SetPaths(paths);
        settings->SetProgramDataFolder(folder.WFile("resources"));
        return settings;
    }
    std::wstring ConfigFile() const { return folder.WFile("Velmora.conf"); }
    // A separate view of the file, as the next run of the program would see it.
    std::shared_ptr<ISettingsStore> Reopen() const { return CConfigSettingsStore::OpenFile(ConfigFile()); }

    CTestFolder folder;
    std::shared_ptr<CVLPath> paths = std::make_shared<CVLPath>();
};

// Pairs a stored key with the integer the file should hold for it.
struct IntKey {
    const wchar_t* key;
    int expected;
};
} // namespace

TEST_F(VLSettingTest, FreshUserReadsEveryDefault) {
    CMessageRecorder messages;
    auto settings = MakeSettings();
    settings->LoadAll();

    const CAnimationSettings animation = settings->GetAnimation();
    EXPECT_EQ(animation.target, 4);
    EXPECT_EQ(animation.framesPerSecond, 25);
    EXPECT_TRUE(animation.allFrames);
    EXPECT_TRUE(animation.loop);
    const CPictureExportSettings picture = settings->GetPictureExport();
    EXPECT_EQ(picture.target, 0);
    EXPECT_EQ(picture.format, 3);
    EXPECT_TRUE(picture.separateFrames);
    EXPECT_TRUE(picture.subFolders);
    const CVideoExportSettings video = settings->GetVideoExport();
    EXPECT_EQ(video.target, 0);
    EXPECT_FALSE(video.noCompression);
    EXPECT_EQ(video.framesPerSecond, 25);
    EXPECT_TRUE(video.eachFrame);
    const CAnnotationColors colors = settings->GetAnnotationColors();
    EXPECT_EQ(colors.lineColor, 0x00FFFFu);
    EXPECT_EQ(colors.handleColor, 0x0000FFu);
    EXPECT_EQ(colors.textColor, 0xFFFFFFu);

    EXPECT_EQ(settings->GetOverlayColor(), 0xFFFFFFu);
    EXPECT_TRUE(settings->IsShowSplash());
    EXPECT_TRUE(settings->IsUseLastOpen());
    EXPECT_TRUE(settings->IsUseLastSave());
    EXPECT_FALSE(settings->IsShowMaximized());
    EXPECT_TRUE(settings->IsShowDefaultViewerPrompt());
    // With no remembered folder, both the open and the save folder fall back to the documents
    // entry of the path table.
    EXPECT_EQ(settings->GetOpenFolder(), L"/home/test/Documents/");
    EXPECT_EQ(settings->GetSaveFolder(), L"/home/test/Documents/");
    EXPECT_EQ(settings->GetUnit(), 1);
    EXPECT_EQ(settings->GetOverviewColumns(), 4);
}

TEST_F(VLSettingTest, ReadingDefaultsWritesNothing) {
    CMessageRecorder messages;
    auto settings = MakeSettings();
    settings->LoadAll();
    settings->IsShowSplash();
    settings->GetOpenFolder();
    settings->GetOverlayColor();
    // Neither loading nor reading a default creates the configuration file; only a write does.
    EXPECT_FALSE(fs::exists(folder.Path() / "Velmora.conf"));
}

TEST_F(VLSettingTest, RecordsAreWrittenUnderTheirKeysAndReadBackNextRun) {
    CMessageRecorder messages;
    {
        auto settings = MakeSettings();
        settings->SetAnimation(CAnimationSettings{2, 10, false, false});
        settings->SetPictureExport(CPictureExportSettings{3, 4, false, false});
        settings->SetVideoExport(CVideoExportSettings{1, true, 12, false});
        settings->SetAnnotationColors(CAnnotationColors{0x112233, 0x445566, 0xFFFFFFFF});
        settings->SetOverlayColor(0x00FF00);
    }
    // The fallback of 999 makes a missing key fail its comparison. The text colour 0xFFFFFFFF
    // comes back as -1 through the signed ReadInt.
    const IntKey keys[] = {
        {L"anim_animTarget", 2},        {L"anim_nFramePerSecond", 10},
        {L"anim_bAllFrame", 0},         {L"anim_bLoop", 0},
        {L"exp_image_target", 3},       {L"exp_image_format", 4},
        {L"exp_image_frame", 0},        {L"exp_image_subfolder", 0},
        {L"exp_video_target", 1},       {L"exp_video_compression", 1},
        {L"exp_video_frame_count", 12}, {L"exp_video_frame", 0},
        {L"annot_color", 0x112233},     {L"annot_handle_color", 0x445566},
        {L"annot_text_color", -1},      {L"overlay_color", 0x00FF00},
    };
    auto store = Reopen();
    for (const IntKey& key : keys)
        EXPECT_EQ(store->ReadInt(key.key, 999), key.expected) << WideToUtf8(key.key);

    // A second settings object on a fresh store stands for the next run.
    auto next = MakeSettings();
    next->LoadAll();
    EXPECT_EQ(next->GetAnimation().target, 2);
    EXPECT_EQ(next->GetAnimation().framesPerSecond, 10);
    EXPECT_FALSE(next->GetAnimation().loop);
    EXPECT_EQ(next->GetPictureExport().format, 4);
    EXPECT_FALSE(next->GetPictureExport().subFolders);
    EXPECT_TRUE(next->GetVideoExport().noCompression);
    EXPECT_EQ(next->GetVideoExport().framesPerSecond, 12);
    // Through the settings getter the same stored -1 reads as 0xFFFFFFFFu again.
    EXPECT_EQ(next->GetAnnotationColors().textColor, 0xFFFFFFFFu);
    EXPECT_EQ(next->GetOverlayColor(), 0x00FF00u);
}

TEST_F(VLSettingTest, SaveAllWritesTheRecordsEvenWhenThePresetsAreUnchanged) {
    CMessageRecorder messages;
    auto settings = MakeSettings();
    settings->LoadAll();
    // SaveAll's result reports only the preset file write; the records checked below are written
    // anyway.
    EXPECT_FALSE(settings->SaveAll()); // nothing to write to the preset file
    auto store = Reopen();
    EXPECT_EQ(store->ReadInt(L"anim_nFramePerSecond", 0), 25);
    EXPECT_EQ(store->ReadInt(L"exp_image_format", 0), 3);
    EXPECT_EQ(store->ReadInt(L"annot_color", 0), 0x00FFFF);
    EXPECT_EQ(store->ReadInt(L"exp_video_compression", 9), 0);
}

TEST_F(VLSettingTest, FlagsReadTrueOnlyForOne) {
    const wchar_t* keys[] = {L"ShowSplash", L"UseLastOpen", L"UseLastSave", L"ShowMaximized",
                             L"DefaultViewerDlg"};
    // Only 1 counts as true. Stored values of 0, 2 and -1 all read as false, so a flag is not a
    // plain non-zero test.
    const int stored[] = {0, 1, 2, -1};
    for (int value : stored) {
        // The values go in through one store, and the settings object built afterwards opens its
        // own store on the same file.
        auto store = Reopen();
        for (const wchar_t* key : keys)
            store->WriteInt(key, value);
        auto settings = MakeSettings();
        SCOPED_TRACE(value);
        EXPECT_EQ(settings->IsShowSplash(), value == 1);
        EXPECT_EQ(settings->IsUseLastOpen(), value == 1);
        EXPECT_EQ(settings->IsUseLastSave(), value == 1);
        EXPECT_EQ(settings->IsShowMaximized(), value == 1);
        EXPECT_EQ(settings->IsShowDefaultViewerPrompt(), value == 1);
    }
}

TEST_F(VLSettingTest, FlagSettersWriteAtOnce) {
    auto settings = MakeSettings();
    settings->SetShowSplash(false);
    settings->SetUseLastOpen(false);
    settings->SetUseLastSave(false);
    settings->SetShowMaximized(true);
    settings->SetShowDefaultViewerPrompt(false);
    // Reading through a new store shows that each setter wrote to the file before returning,
    // without any SaveAll.
    auto store = Reopen();
    EXPECT_EQ(store->ReadInt(L"ShowSplash", 9), 0);
    EXPECT_EQ(store->ReadInt(L"UseLastOpen", 9), 0);
    EXPECT_EQ(store->ReadInt(L"UseLastSave", 9), 0);
    EXPECT_EQ(store->ReadInt(L"ShowMaximized", 9), 1);
    EXPECT_EQ(store->ReadInt(L"DefaultViewerDlg", 9), 0);
}

TEST_F(VLSettingTest, MissingMaximizedAndPromptFlagsKeepTheMemberValue) {
    // Built without a store, so the setters below act before any file is attached.
    auto memory = std::make_unique<CVLSetting>();
    memory->SetPaths(paths);
    memory->SetShowMaximized(true);
    memory->SetShowDefaultViewerPrompt(false);
    // A store that lost the values (a new file) leaves the session's values in force.
    memory->SetStore(Reopen());
    EXPECT_TRUE(memory->IsShowMaximized());
    EXPECT_FALSE(memory->IsShowDefaultViewerPrompt());
    // The splash flag defaults to on instead.
    memory->SetShowSplash(false);
    // Nothing was written to other.conf, so the splash flag falls back to on even though it was
    // set off.
    memory->SetStore(CConfigSettingsStore::OpenFile(folder.WFile("other.conf")));
    EXPECT_TRUE(memory->IsShowSplash());
}

TEST_F(VLSettingTest, RememberedFoldersFollowTheUseLastSwitches) {
    auto settings = MakeSettings();
    settings->RememberOpenFolder(L"/scans/a/");
    settings->RememberSaveFolder(L"/exports/b/");
    EXPECT_EQ(settings->GetOpenFolder(), L"/scans/a/");
    EXPECT_EQ(settings->GetSaveFolder(), L"/exports/b/");

    // Switched off in the file (another run or the options page): remembering changes nothing.
    auto store = Reopen();
    // The switches are read from the store whenever a folder is remembered. Turning them off in
    // the file stops further updates once the settings use a store that sees the change.
    store->WriteInt(L"UseLastOpen", 0);
    store->WriteInt(L"UseLastSave", 0);
    settings->SetStore(Reopen());
    settings->RememberOpenFolder(L"/elsewhere/");
    settings->RememberSaveFolder(L"/elsewhere/");
    EXPECT_EQ(settings->GetOpenFolder(), L"/scans/a/");
    EXPECT_EQ(settings->GetSaveFolder(), L"/exports/b/");
    // The file still holds the folder remembered before the switch went off.
    EXPECT_EQ(Reopen()->ReadString(L"LastOpenDir", L""), L"/scans/a/");

    // The options page sets them regardless.
    settings->SetOpenFolder(L"/chosen/open/");
    settings->SetSaveFolder(L"/chosen/save/");
    EXPECT_EQ(Reopen()->ReadString(L"LastOpenDir", L""), L"/chosen/open/");
    EXPECT_EQ(Reopen()->ReadString(L"LastSaveDir", L""), L"/chosen/save/");
}

TEST_F(VLSettingTest, OverlayColourIsReadAfreshOnEveryCall) {
    auto settings = MakeSettings();
    settings->InitOverlayFont();
    EXPECT_EQ(settings->GetOverlayColor(), 0xFFFFFFu);
    // The colour is written through another store. Both the getter and the overlay format pick it
    // up after SetStore.
    Reopen()->WriteInt(L"overlay_color", 0x0000FF);
    settings->SetStore(Reopen());
    EXPECT_EQ(settings->GetOverlayColor(), 0x0000FFu);
    EXPECT_EQ(settings->GetOverlayFormat().textColor, 0x0000FFu);
}

TEST_F(VLSettingTest, OverlayFontConvertsTwipsToPixels) {
    auto settings = MakeSettings();
    settings->InitOverlayFont();
    // The stored height of 200 is in twips, 1440 to the inch.
    const CCharFormat format = settings->GetOverlayFormat();
    EXPECT_EQ(format.faceName, L"Courier New");
    EXPECT_EQ(format.height, 200);
    EXPECT_EQ(format.effects, 0u);
    EXPECT_EQ(format.charSet, 0);

    const struct {
        int dpi;
        int height;
    } cases[] = {{72, -10}, {96, -13}, {120, -17}, {144, -20}, {0, 0}};
    for (const auto& c : cases) {
        const CFontDescription font = settings->GetOverlayFont(c.dpi);
        EXPECT_EQ(font.height, c.height) << c.dpi;
        EXPECT_EQ(font.weight, 400);
        EXPECT_FALSE(font.italic || font.underline || font.strikeOut);
        EXPECT_EQ(font.faceName, L"Courier New");
    }
}

TEST_F(VLSettingTest, FrameRatesStayPositive) {
    // Values below one are stored directly, so LoadAll has to raise them to 1. SetAnimation raises
    // 0 to 1 as well, and that raised value is what reaches the file.
    Reopen()->WriteInt(L"anim_nFramePerSecond", 0);
    Reopen()->WriteInt(L"exp_video_frame_count", -5);
    CMessageRecorder messages;
    auto settings = MakeSettings();
    settings->LoadAll();
    EXPECT_EQ(settings->GetAnimation().framesPerSecond, 1);
    EXPECT_EQ(settings->GetVideoExport().framesPerSecond, 1);
    CAnimationSettings animation;
    animation.framesPerSecond = 0;
    settings->SetAnimation(animation);
    EXPECT_EQ(settings->GetAnimation().framesPerSecond, 1);
    EXPECT_EQ(Reopen()->ReadInt(L"anim_nFramePerSecond", 0), 1);
}

TEST_F(VLSettingTest, SessionValuesAreNeverStored) {
    auto settings = MakeSettings();
    // The print options come as a shared record: a change made through the pointer shows in every
    // later GetPrintOptions call.
    auto print = settings->GetPrintOptions();
    ASSERT_TRUE(print);
    EXPECT_TRUE(print->showHeader && print->showFooter && print->allFrames && print->dicomInfo);
    EXPECT_EQ(print->imagesPerPage, 6);
    EXPECT_EQ(print->pageNumberPlace, 2);
    EXPECT_FALSE(print->footerText.empty());
    EXPECT_EQ(print->marginLeft, 0.25f);
    EXPECT_EQ(print->marginBottom, 0.25f);
    print->imagesPerPage = 9; // the print dialog changes the shared record
    EXPECT_EQ(settings->GetPrintOptions()->imagesPerPage, 9);

    CMessageRecorder messages;
    // SaveAll runs with imagesPerPage at 9, yet the next run reads 6, so this record is not part
    // of what is saved.
    settings->SaveAll();

    // The next run starts with the defaults again.
    auto next = MakeSettings();
    next->LoadAll();
    EXPECT_EQ(next->GetPrintOptions()->imagesPerPage, 6);
}

TEST(VLSettingInstance, GetSettingsSharesOneObject) {
    // GetSettings returns the same shared instance every time, already connected to a store.
    auto first = GetSettings();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, GetSettings());
    EXPECT_NE(first->GetStore(), nullptr);
}

// Preset files.

namespace {
// A preset file with one window/level entry; PresetFile substitutes the preset name for the %s
// placeholder.
const char kPresetXml[] = "<?xml version=\"1.0\"?>\n<WINDOWLEVEL>\n"
                          "<PRESET name=\"%s\" center=\"40.00\" width=\"400.00\"/>\n</WINDOWLEVEL>\n";

std::string PresetFile(const std::string& name) {
    std::string text = kPresetXml;
    text.replace(text.find("%s"), 2, name);
    return text;
}

// Creates the parent folders first, since each candidate location is nested several levels deep.
void WritePreset(const fs::path& file, const std::string& name) {
    fs::create_directories(file.parent_path());
    WriteBytes(file.string(), PresetFile(name));
}
} // namespace

TEST(PresetFilePaths, ChoosesTheFirstFileThatExists) {
    CTestFolder folder;
    const fs::path root = folder.Path();
    const std::wstring app = Utf8ToWide((root / "config" / "Velmora").string()) + L"/";
    const std::wstring exe = Utf8ToWide((root / "bin").string()) + L"/";
    const std::wstring data = Utf8ToWide((root / "share" / "velmora").string());
    const std::wstring user = app + L"windowlevels.xml";
    const std::wstring installed = exe + L"settings/windowlevels.xml";
    const std::wstring shared = data + L"/settings/windowlevels.xml";

    // Nothing anywhere: read where the default beside the executable belongs, write the user's copy.
    CPresetFilePaths chosen = ChoosePresetFilePaths(app, exe, data);
    EXPECT_EQ(chosen.readPath, installed);
    EXPECT_EQ(chosen.writePath, user);

    // The files appear in rising priority. The shared data copy becomes the read path first, the
    // copy beside the executable then overrides it, and the user's copy finally overrides both.
    // The write path stays the user's copy throughout.
    WritePreset(root / "share" / "velmora" / "settings" / "windowlevels.xml", "shared");
    EXPECT_EQ(ChoosePresetFilePaths(app, exe, data).readPath, shared);

    WritePreset(root / "bin" / "settings" / "windowlevels.xml", "installed");
    EXPECT_EQ(ChoosePresetFilePaths(app, exe, data).readPath, installed);

    WritePreset(root / "config" / "Velmora" / "windowlevels.xml", "user");
    chosen = ChoosePresetFilePaths(app, exe, data);
    EXPECT_EQ(chosen.readPath, user);
    EXPECT_EQ(chosen.writePath, user);
}

TEST(PresetFilePaths, FoldersThatAreUnknownAreSkipped) {
    CTestFolder folder;
    WritePreset(folder.Path() / "share" / "velmora" / "settings" / "windowlevels.xml", "shared");
    const std::wstring data = folder.WFile("share/velmora");
    // Empty folders are not candidates. With no app folder the write path is empty, and with no
    // executable folder the shared copy is read.
    const CPresetFilePaths chosen = ChoosePresetFilePaths(L"", L"", data);
    EXPECT_EQ(chosen.readPath, data + L"/settings/windowlevels.xml");
    EXPECT_EQ(chosen.writePath, L"");
    // A folder where the user's file should be is not a file to read.
    fs::create_directories(folder.Path() / "app" / "windowlevels.xml");
    EXPECT_EQ(ChoosePresetFilePaths(folder.WFile("app"), L"", data).readPath,
              data + L"/settings/windowlevels.xml");
}

// The programs find their data in share/ beside bin/ wherever the tree was installed or unpacked,
// and in the install prefix otherwise; the build tree is laid out the same way.
TEST(PresetFilePaths, ProgramDataIsFoundBesideTheExecutable) {
    CTestFolder folder;
    fs::create_directories(folder.Path() / "usr" / "share" / "velmora");
    // The parent of the executable's folder has share/ with the program's folder inside, so that
    // share/ is returned with a trailing slash.
    EXPECT_EQ(GetProgramShareFolder(folder.WFile("usr/bin/velmora")), folder.WFile("usr/share") + L"/");
    // No such tree exists under opt/, so the result is the install prefix. It lies outside the
    // test folder, ends in a slash, and is also what a bare name with no folder gives.
    const std::wstring prefix = GetProgramShareFolder(folder.WFile("opt/bin/velmora"));
    EXPECT_EQ(prefix.rfind(folder.WFile(""), 0), std::wstring::npos) << WideToUtf8(prefix);
    EXPECT_EQ(prefix.back(), L'/');
    EXPECT_EQ(GetProgramShareFolder(L"velmora"), prefix);
    // This test program lies in the build tree, whose share/velmora holds the default presets.
    EXPECT_TRUE(
        FileExists(GetProgramShareFolder(GetExecutablePath()) + L"velmora/settings/windowlevels.xml"));
}

TEST_F(VLSettingTest, PresetsLoadFromTheDefaultAndSaveToTheUsersCopy) {
    // Only the copy beside the executable exists, so it is both what loads and what must survive
    // the save untouched.
    WritePreset(folder.Path() / "bin" / "settings" / "windowlevels.xml", "Installed");
    CMessageRecorder messages;
    auto settings = MakeSettings();
    EXPECT_TRUE(settings->LoadAll());
    ASSERT_EQ(settings->GetPresets().GetPresetCount(), 1u);
    EXPECT_EQ(settings->GetPresets().GetPreset(0).name, L"Installed");

    // Unchanged: nothing is written, the user keeps reading the default.
    EXPECT_FALSE(settings->SavePresetFile());
    EXPECT_FALSE(fs::exists(folder.Path() / "config"));

    settings->GetPresets().AddPreset(L"Lung", -600, 1500);
    // Adding a preset changes the list, so SaveAll now returns true and creates the user's copy
    // under the config folder.
    EXPECT_TRUE(settings->SaveAll());
    const fs::path user = folder.Path() / "config" / "Velmora" / "windowlevels.xml";
    ASSERT_TRUE(fs::is_regular_file(user));
    // The installed default is left alone.
    EXPECT_EQ(ReadBytes((folder.Path() / "bin" / "settings" / "windowlevels.xml").string()),
              PresetFile("Installed"));

    auto next = MakeSettings();
    // The next run finds the user's copy first, so it reads two presets with the added one second.
    EXPECT_TRUE(next->LoadPresetFile());
    ASSERT_EQ(next->GetPresets().GetPresetCount(), 2u);
    EXPECT_EQ(next->GetPresets().GetPreset(1).name, L"Lung");
    EXPECT_EQ(next->GetPresets().GetPreset(1).center, -600);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(VLSettingTest, MissingPresetFileLeavesAnEmptyListAndSaysWhere) {
    CMessageRecorder messages;
    auto settings = MakeSettings();
    EXPECT_FALSE(settings->LoadAll());
    EXPECT_EQ(settings->GetPresets().GetPresetCount(), 0u);
    ASSERT_EQ(messages.messages.size(), 1u);
    // When no file exists, the message names the installed default beside the executable, because
    // that is the path that was tried.
    EXPECT_EQ(messages.messages[0], L"Failed to load " + folder.WFile("bin") + L"/settings/windowlevels.xml");
    // The rest of the settings still load.
    EXPECT_EQ(settings->GetAnimation().framesPerSecond, 25);
}

TEST_F(VLSettingTest, SavingPresetsNeedsAListAndAPlaceToWrite) {
    auto settings = MakeSettings();
    // An empty list has nothing to save.
    EXPECT_FALSE(settings->SavePresetFile()); // no list yet

    // Clearing the config entry leaves no user folder to write to, so even a non-empty list is not
    // saved.
    paths->SetPath(PATH_CONFIG, L"");
    settings->GetPresets().AddPreset(L"Bone", 300, 1500);
    EXPECT_FALSE(settings->SavePresetFile()); // no user folder
}
