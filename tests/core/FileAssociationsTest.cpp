/*
 * Tests desktop registration and default-viewer handling of CFileAssociations, and the
 * mimeapps.list editor CMimeAppsList behind it. The fixture points XDG_DATA_HOME and
 * XDG_CONFIG_HOME into a temporary folder before it creates the associations object, and replaces
 * the cache tools with a recorder. Tests then check the bytes written to the desktop entry, the
 * mime package and mimeapps.list, together with the tool runs. The last tests check the
 * installed-tree check, the packaged mime file and the real update-mime-database.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TestFolder.h"
#include "app/FileAssociations.h"
#include "app/MemorySettingsStore.h"
#include "app/MimeAppsList.h"
#include "app/VLSetting.h"
#include "util/Utf8.h"
#include "util/XmlDocument.h"

namespace {
// File associations with both XDG folders in a temporary folder and the cache tools recorded.
class FileAssociationsTest : public testing::Test {
protected:
    // The variables are set before CFileAssociations is made, so every path it derives lies inside
    // the test folder.
    FileAssociationsTest() {
        environment.Set("XDG_DATA_HOME", folder.File("data"));
        environment.Set("XDG_CONFIG_HOME", folder.File("config"));
        associations = std::make_unique<CFileAssociations>();
        associations->SetExecutable(L"/opt/velmora/bin/velmora");
        associations->SetInstalled(false); // a build tree unless a test says otherwise
        associations->SetSettings(settings);
        // Records each tool call instead of running it and always reports success, so tests see
        // what would run without touching the system caches.
        associations->SetToolRunner([this](const std::vector<std::string>& argv) {
            tools.push_back(argv);
            return true;
        });
    }

    std::string MimeApps() const { return ReadBytes(folder.File("config/mimeapps.list")); }
    void WriteMimeApps(const std::string& text) {
        std::filesystem::create_directories(folder.Path() / "config");
        WriteBytes(folder.File("config/mimeapps.list"), text);
    }

    CTestFolder folder;
    CScopedEnvironment environment;
    std::shared_ptr<CVLSetting> settings =
        std::make_shared<CVLSetting>(std::make_shared<CMemorySettingsStore>());
    std::unique_ptr<CFileAssociations> associations; // made after the variables are set
    std::vector<std::vector<std::string>> tools;
};

// A user's list with a comment, another default viewer, another type and a second section; tests
// check that edits keep all of it.
const char kOtherUserLines[] = "# my associations\n"
                               "[Default Applications]\n"
                               "text/plain=editor.desktop;\n"
                               "application/dicom=other-viewer.desktop;\n"
                               "\n"
                               "[Added Associations]\n"
                               "image/png=gimp.desktop;\n";
} // namespace

// Each path is built from the two XDG variables the fixture set.
TEST_F(FileAssociationsTest, FoldersFollowTheXdgVariables) {
    EXPECT_EQ(associations->GetDesktopEntryPath(), folder.WFile("data/applications/velmora.desktop"));
    EXPECT_EQ(associations->GetMimePackagePath(), folder.WFile("data/mime/packages/velmora.xml"));
    EXPECT_EQ(associations->GetMimeAppsListPath(), folder.WFile("config/mimeapps.list"));
}

// The entry must open files with %F and offer a print action that passes one file with -p %f.
TEST_F(FileAssociationsTest, RegisterWritesEntryAndMimePackageAndRefreshesCaches) {
    ASSERT_TRUE(associations->RegisterFileType());

    const std::string entry = ReadBytes(folder.File("data/applications/velmora.desktop"));
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=/opt/velmora/bin/velmora %F\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=application/dicom;\n"), std::string::npos);
    EXPECT_NE(entry.find("[Desktop Action Print]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=/opt/velmora/bin/velmora -p %f\n"), std::string::npos);

    CXmlDocument package;
    package.LoadFile(folder.WFile("data/mime/packages/velmora.xml").c_str());
    ASSERT_TRUE(package.IsWellFormed());
    ASSERT_TRUE(package.FindElement(L"mime-info"));
    package.EnterElement();
    ASSERT_TRUE(package.FindElement(L"mime-type"));
    EXPECT_EQ(package.GetAttribute(L"type"), L"application/dicom");
    package.EnterElement();
    std::vector<std::wstring> globs;
    // FindElement here walks the sibling glob elements in order, so the patterns are compared in
    // the order they were written.
    while (package.FindElement(L"glob"))
        globs.push_back(package.GetAttribute(L"pattern"));
    EXPECT_EQ(globs, (std::vector<std::wstring>{L"*.dcm", L"*.dcm30", L"DICOMDIR"}));
    package.ResetPos();
    package.FindElement(L"mime-info");
    package.EnterElement();
    package.FindElement(L"mime-type");
    package.EnterElement();
    // The glob loop used up the siblings, so the code above resets and walks back into mime-type
    // to find the magic element. A DICOM file is recognised by the bytes DICM at offset 128.
    ASSERT_TRUE(package.FindElement(L"magic"));
    package.EnterElement();
    ASSERT_TRUE(package.FindElement(L"match"));
    EXPECT_EQ(package.GetAttribute(L"offset"), L"128");
    EXPECT_EQ(package.GetAttribute(L"value"), L"DICM");

    const std::vector<std::vector<std::string>> expected{
        {"update-mime-database", folder.File("data") + "/mime"},
        {"update-desktop-database", folder.File("data") + "/applications"}};
    // Both cache tools run once each, the mime database first, each given its folder below the
    // data folder.
    EXPECT_EQ(tools, expected);
}

// The desktop entry is checked to be absent too, so a failure at the mime folder leaves no
// half-made registration behind, and no tool runs.
TEST_F(FileAssociationsTest, RegisterStopsAtTheFirstFailedWrite) {
    // A file where the mime folder should be: nothing can be written and no tool runs.
    std::filesystem::create_directories(folder.Path() / "data");
    WriteBytes(folder.File("data/mime"), "not a folder");
    EXPECT_FALSE(associations->RegisterFileType());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data/applications/velmora.desktop"));
    EXPECT_TRUE(tools.empty());
}

TEST_F(FileAssociationsTest, ExecutablePathIsQuotedAsOneArgument) {
    struct Case {
        const wchar_t* path;
        const char* exec; // as written in the file
    };
    // As the expected strings show, a path with a space, a semicolon or a quote sign is put in
    // double quotes. Inside the quotes $, ` and " get a backslash that the file doubles again, so
    // $ is written as two backslashes and $, and a lone backslash becomes four backslashes. A
    // percent sign is doubled and, with nothing else to quote, the path stays unquoted.
    const Case cases[] = {
        {L"/opt/Velmora Viewer/velmora", "Exec=\"/opt/Velmora Viewer/velmora\" %F"},
        {L"/opt/a$b`c\"d/velmora", "Exec=\"/opt/a\\\\$b\\\\`c\\\\\"d/velmora\" %F"},
        {L"/opt/100%/velmora", "Exec=/opt/100%%/velmora %F"},
        {L"/opt/x;rm -rf ~/velmora", "Exec=\"/opt/x;rm -rf ~/velmora\" %F"},
        {L"/opt/back\\slash/velmora", "Exec=\"/opt/back\\\\\\\\slash/velmora\" %F"},
    };
    for (const auto& c : cases) {
        associations->SetExecutable(c.path);
        ASSERT_TRUE(associations->RegisterFileType());
        const std::string entry = ReadBytes(folder.File("data/applications/velmora.desktop"));
        // On failure the message shows the path and the whole entry that was written.
        EXPECT_NE(entry.find(std::string("\n") + c.exec + "\n"), std::string::npos)
            << WideToUtf8(c.path) << "\n"
            << entry;
    }
    // A line break would start a new key in the entry: such a path is not registered.
    associations->SetExecutable(L"/opt/evil\nExec=/bin/sh");
    EXPECT_FALSE(associations->RegisterFileType());
}

TEST_F(FileAssociationsTest, BindMakesVelmoraTheDefaultAndKeepsOtherLines) {
    // The list starts with velmora in Removed Associations; binding removes that line but keeps
    // the section header.
    WriteMimeApps(std::string(kOtherUserLines) +
                  "[Removed Associations]\napplication/dicom=velmora.desktop;\n");
    // Another viewer is the default, so neither extension counts as bound yet.
    EXPECT_FALSE(associations->IsDefaultViewer(L".dcm"));
    EXPECT_FALSE(associations->IsDefaultViewer(L".dcm30"));

    // With false no tool runs, as the empty record shows; the unbind below passes true and the
    // caches are refreshed with two tool runs.
    associations->BindExtension(L".dcm", false);
    EXPECT_TRUE(associations->IsDefaultViewer(L".dcm"));
    EXPECT_TRUE(associations->IsDefaultViewer(L".dcm30")); // both extensions share the DICOM type
    EXPECT_TRUE(tools.empty());
    // Velmora is put first and the old default stays after it, so unbinding hands the type back to
    // that viewer.
    EXPECT_EQ(MimeApps(), "# my associations\n"
                          "[Default Applications]\n"
                          "text/plain=editor.desktop;\n"
                          "application/dicom=velmora.desktop;other-viewer.desktop;\n"
                          "\n"
                          "[Added Associations]\n"
                          "image/png=gimp.desktop;\n"
                          "[Removed Associations]\n");

    associations->UnbindExtension(L".dcm", true);
    EXPECT_FALSE(associations->IsDefaultViewer(L".dcm"));
    EXPECT_EQ(tools.size(), 2u);
    EXPECT_NE(MimeApps().find("application/dicom=other-viewer.desktop;\n"), std::string::npos);
    EXPECT_NE(MimeApps().find("text/plain=editor.desktop;\n"), std::string::npos);
}

TEST_F(FileAssociationsTest, BindWithoutListCreatesIt) {
    // Without a list the file is created with just the default section and one line. Unbinding
    // removes the line but leaves the section header.
    associations->BindExtension(L".dcm30", true);
    EXPECT_EQ(MimeApps(), "[Default Applications]\napplication/dicom=velmora.desktop;\n");
    EXPECT_EQ(tools.size(), 2u);
    associations->UnbindExtension(L".dcm30", false);
    EXPECT_EQ(MimeApps(), "[Default Applications]\n");
}

TEST_F(FileAssociationsTest, OnlyTheFirstDefaultCountsAndOtherExtensionsAreIgnored) {
    // Only the first entry of the default list counts: velmora in second place is not the default.
    WriteMimeApps("[Default Applications]\napplication/dicom=other.desktop;velmora.desktop;\n");
    EXPECT_FALSE(associations->IsDefaultViewer(L".dcm"));
    // An entry in Added Associations does not make velmora the default.
    WriteMimeApps("[Added Associations]\napplication/dicom=velmora.desktop;\n");
    EXPECT_FALSE(associations->IsDefaultViewer(L".dcm"));
    // Spaces around key and value and a missing final semicolon are still read as velmora being
    // the default.
    WriteMimeApps("[Default Applications]\n  application/dicom = velmora.desktop\n");
    EXPECT_TRUE(associations->IsDefaultViewer(L".dcm"));

    // An extension that is not a DICOM type is ignored: the file keeps its bytes and no tool runs.
    associations->BindExtension(L".png", true);
    EXPECT_FALSE(associations->IsDefaultViewer(L".png"));
    EXPECT_EQ(MimeApps(), "[Default Applications]\n  application/dicom = velmora.desktop\n");
    EXPECT_TRUE(tools.empty());
}

TEST_F(FileAssociationsTest, CheckDefaultViewerActsOnTheAnswer) {
    struct Case {
        CFileAssociations::Answer answer;
        bool bound;
        bool askedAgain;
    };
    // Yes binds and is not asked again because velmora is now the default; No leaves things as
    // they are and asks again at the next check; Not now leaves them too but does not ask again.
    const Case cases[] = {
        {CFileAssociations::ANSWER_YES, true, false},
        {CFileAssociations::ANSWER_NO, false, true},
        {CFileAssociations::ANSWER_NOT_NOW, false, false},
    };
    for (const auto& c : cases) {
        // Each case starts from another default viewer, the prompt switched on and an empty tool
        // record.
        WriteMimeApps("[Default Applications]\napplication/dicom=other.desktop;\n");
        settings->SetShowDefaultViewerPrompt(true);
        tools.clear();
        int asked = 0;
        const auto question = [&] {
            ++asked;
            return c.answer;
        };
        EXPECT_EQ(associations->CheckDefaultViewer(true, question), c.answer);
        EXPECT_EQ(associations->IsDefaultViewer(L".dcm"), c.bound);
        EXPECT_EQ(associations->IsDefaultViewer(L".dcm30"), c.bound);
        // Only Yes runs the two cache tools, and only once for both extensions.
        EXPECT_EQ(tools.size(), c.bound ? 2u : 0u); // the caches are refreshed once

        associations->CheckDefaultViewer(true, question);
        EXPECT_EQ(asked, c.askedAgain ? 2 : 1) << c.answer;
        if (c.answer == CFileAssociations::ANSWER_NOT_NOW) {
            // Even after the association is lost.
            associations->UnbindExtension(L".dcm", false);
            associations->CheckDefaultViewer(true, question);
            EXPECT_EQ(asked, 1);
        }
    }
}

TEST_F(FileAssociationsTest, CheckDefaultViewerAsksOnlyWhenNeeded) {
    int asked = 0;
    const auto question = [&] {
        ++asked;
        return CFileAssociations::ANSWER_YES;
    };
    // With false as the first argument it never asks and answers ANSWER_NOT_ASKED, and nothing is
    // bound.
    EXPECT_EQ(associations->CheckDefaultViewer(false, question), CFileAssociations::ANSWER_NOT_ASKED);
    EXPECT_FALSE(associations->IsDefaultViewer(L".dcm"));
    settings->SetShowDefaultViewerPrompt(false);
    // With the prompt setting switched off it does not ask either.
    EXPECT_EQ(associations->CheckDefaultViewer(true, question), CFileAssociations::ANSWER_NOT_ASKED);
    settings->SetShowDefaultViewerPrompt(true);
    associations->BindExtension(L".dcm", false);
    // With velmora already the default there is nothing to ask, so the question never ran in this
    // test.
    EXPECT_EQ(associations->CheckDefaultViewer(true, question), CFileAssociations::ANSWER_NOT_ASKED);
    EXPECT_EQ(asked, 0);
}

// The user's home gets nothing before the user has answered; an installed program then writes only
// the default into mimeapps.list, a build tree also its desktop entry and mime package.
TEST_F(FileAssociationsTest, NothingIsWrittenBeforeTheAnswerAndOnlyTheDefaultWhenInstalled) {
    struct Case {
        bool installed;
        CFileAssociations::Answer answer;
        bool registered; // desktop entry and mime package in the user's data folder
        bool bound;
        size_t toolRuns;
    };
    const Case cases[] = {
        {false, CFileAssociations::ANSWER_YES, true, true, 2},
        {false, CFileAssociations::ANSWER_NO, false, false, 0},
        {false, CFileAssociations::ANSWER_NOT_NOW, false, false, 0},
        {true, CFileAssociations::ANSWER_YES, false, true, 0},
        {true, CFileAssociations::ANSWER_NO, false, false, 0},
        {true, CFileAssociations::ANSWER_NOT_NOW, false, false, 0},
    };
    const auto data = folder.Path() / "data";
    const auto config = folder.Path() / "config";
    // Each case starts with empty data and config folders, the prompt on and the tool record
    // cleared.
    for (const auto& c : cases) {
        // The label names the kind of tree and the answer as its number, for the failure messages
        // below.
        const std::string how = std::string(c.installed ? "installed, " : "build tree, ") +
                                std::to_string(static_cast<int>(c.answer));
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(config);
        settings->SetShowDefaultViewerPrompt(true);
        tools.clear();
        associations->SetInstalled(c.installed);

        // Before any answer the startup registration writes nothing and returns false.
        EXPECT_FALSE(associations->RegisterAtStartup()) << how;
        bool emptyWhenAsked = false;
        const auto question = [&] {
            // The question checks that neither folder exists at the moment it is asked, so nothing
            // was written before the answer.
            emptyWhenAsked = !std::filesystem::exists(data) && !std::filesystem::exists(config);
            return c.answer;
        };
        EXPECT_EQ(associations->CheckDefaultViewer(true, question), c.answer) << how;
        EXPECT_TRUE(emptyWhenAsked) << how;

        EXPECT_EQ(std::filesystem::exists(data / "applications/velmora.desktop"), c.registered) << how;
        EXPECT_EQ(std::filesystem::exists(data / "mime/packages/velmora.xml"), c.registered) << how;
        // Only a build tree answering Yes creates the data folder; an installed program writes no
        // desktop entry and no mime package there.
        EXPECT_EQ(std::filesystem::exists(data), c.registered) << how;
        EXPECT_EQ(associations->IsDefaultViewer(L".dcm") && associations->IsDefaultViewer(L".dcm30"), c.bound)
            << how;
        // Only mimeapps.list in the config folder, and only after "Yes".
        std::vector<std::string> configFiles;
        if (std::filesystem::exists(config))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(config))
                configFiles.push_back(entry.path().filename().string());
        EXPECT_EQ(configFiles,
                  c.bound ? std::vector<std::string>{"mimeapps.list"} : std::vector<std::string>{})
            << how;
        // Two tool runs for a build tree answering Yes, none in every other case, including an
        // installed program answering Yes.
        EXPECT_EQ(tools.size(), c.toolRuns) << how;

        // The next start keeps a build tree's agreed registration up to date; an installed program
        // writes nothing.
        std::filesystem::remove_all(data);
        // With the data folder removed, only an agreed build tree writes its desktop entry again
        // and returns true.
        EXPECT_EQ(associations->RegisterAtStartup(), c.registered) << how;
        EXPECT_EQ(std::filesystem::exists(data / "applications/velmora.desktop"), c.registered) << how;
    }
}

// An unpacked or installed tree is recognised by the desktop entry in the share folder beside bin/;
// a build tree (share/velmora without applications/) is not.
TEST(FileAssociationsInstall, InstalledProgramIsKnownByItsDesktopEntry) {
    // A program at usr/bin/velmora whose share folder has only velmora/ counts as a build tree.
    CTestFolder root;
    std::filesystem::create_directories(root.Path() / "usr/share/velmora");
    const std::wstring program = root.WFile("usr/bin/velmora");
    EXPECT_FALSE(CFileAssociations::IsInstalledProgram(program));
    std::filesystem::create_directories(root.Path() / "usr/share/applications");
    // Adding share/applications/velmora.desktop beside bin/ makes the same program count as
    // installed.
    WriteBytes(root.File("usr/share/applications/velmora.desktop"), "[Desktop Entry]\n");
    EXPECT_TRUE(CFileAssociations::IsInstalledProgram(program));
    CFileAssociations associations;
    associations.SetExecutable(program);
    EXPECT_TRUE(associations.IsInstalled());
    // IsInstalled follows the executable: a path with no such entry beside it is not installed.
    associations.SetExecutable(root.WFile("elsewhere/bin/velmora"));
    EXPECT_FALSE(associations.IsInstalled());
}

// The package installs the same mime description a build tree registers for the user.
TEST(FileAssociationsInstall, InstalledMimePackageIsTheOneRegisteredFromABuildTree) {
    // The packaged file must match BuildMimePackage byte for byte once both are UTF-8, so either
    // one changes only together with the other.
    const std::string installed = ReadBytes(std::string(VELMORA_PACKAGING_DIR) + "/velmora-mime.xml");
    EXPECT_EQ(installed, WideToUtf8(CFileAssociations::BuildMimePackage()));
}

TEST(MimeAppsList, KeepsLinesAndMissingFinalNewline) {
    CTestFolder folder;
    // The file mixes CRLF and LF line ends, and its last line has no final newline.
    WriteBytes(folder.File("mimeapps.list"),
               "[Default Applications]\r\nimage/png=a.desktop;\r\n[Other]\nx=y");
    CMimeAppsList list;
    ASSERT_TRUE(list.Load(folder.WFile("mimeapps.list")));
    EXPECT_EQ(list.GetEntries(L"Default Applications", L"image/png"),
              std::vector<std::wstring>{L"a.desktop"});
    // An entry is looked up only in its own section, so image/png in the default section is not
    // found under Other.
    EXPECT_TRUE(list.GetEntries(L"Other", L"image/png").empty());
    list.SetEntries(L"Default Applications", L"application/dicom", {L"velmora.desktop"});
    ASSERT_TRUE(list.Save(folder.WFile("mimeapps.list")));
    // The old lines keep their CRLF; the new line goes at the end of its own section with a plain
    // LF, and the last line still lacks a newline.
    EXPECT_EQ(
        ReadBytes(folder.File("mimeapps.list")),
        "[Default Applications]\r\nimage/png=a.desktop;\r\napplication/dicom=velmora.desktop;\n[Other]\nx=y");
}

TEST(FileAssociationsTools, MimeDatabaseAcceptsThePackageAndPathsNeverReachAShell) {
    // Skipped when update-mime-database cannot be found through the shell's command lookup.
    if (system("command -v update-mime-database >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "update-mime-database is not installed";
    CTestFolder folder;
    CScopedEnvironment environment;
    // Characters a shell would act on: the tool must get the folder as one plain argument.
    const std::string data = folder.File("data dir;$(touch pwned)");
    environment.Set("XDG_DATA_HOME", data);
    environment.Set("XDG_CONFIG_HOME", folder.File("config"));
    CFileAssociations associations; // the real tool runner
    associations.SetExecutable(L"/opt/velmora/bin/velmora");
    ASSERT_TRUE(associations.RegisterFileType());

    const std::string globs = ReadBytes(data + "/mime/globs2");
    EXPECT_NE(globs.find("application/dicom:*.dcm30"), std::string::npos) << globs;
    // The newline after *.dcm checks that pattern on its own and not only as the start of *.dcm30.
    EXPECT_NE(globs.find("application/dicom:*.dcm\n"), std::string::npos) << globs;
    EXPECT_TRUE(std::filesystem::exists(data + "/mime/magic"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}
