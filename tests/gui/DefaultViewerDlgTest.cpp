/*
 * Drives the non-modal start-up question that offers to make Velmora the default viewer for
 * application/dicom. It runs against XDG data and config folders set up inside a temporary folder.
 * The fixture writes a mimeapps.list that names another viewer, and installs a tool runner that
 * only records tool names. Check opens the question, applies an action, waits until the dialog is
 * gone, and returns the answer given to the callback. The tests then inspect the list file, the
 * data folder, the recorded tools and the stored prompt setting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "GuiTestSupport.h"
#include "ScopedEnvironment.h"
#include "TestFolder.h"
#include "app/MimeAppsList.h"
#include "dialogs/VLDefaultViewer.h"

namespace {

// The start-up question against association files in a temporary folder; Velmora is not the
// default viewer to begin with.
class DefaultViewerDlgTest : public testing::Test {
protected:
    // folder, environment and settingsStore are members, so they already exist when this body
    // redirects both XDG variables into the temporary folder.
    DefaultViewerDlgTest() {
        environment.Set("XDG_DATA_HOME", folder.File("data"));
        environment.Set("XDG_CONFIG_HOME", folder.File("config"));
        std::filesystem::create_directories(folder.Path() / "config");
        WriteBytes(folder.File("config/mimeapps.list"), kList);
        // SetInstalled(false) is the case that the data-folder checks in EachAnswerDoesWhatItSays
        // are written for.
        associations = std::make_shared<CFileAssociations>();
        associations->SetInstalled(false);
        // Only argv's first element, the tool name, is recorded, and success is reported, so no
        // real desktop tool runs.
        associations->SetToolRunner([this](const std::vector<std::string>& argv) {
            tools.push_back(argv.front());
            return true;
        });
    }
    ~DefaultViewerDlgTest() override { GetSettings()->SetShowDefaultViewerPrompt(savedPrompt); }

    // Runs the start-up check and answers the question with `act`; the question does not block,
    // so the check returns before the answer.
    CFileAssociations::Answer Check(std::function<void(wxDialog&)> act) {
        // Held in a shared_ptr so the callback writes to storage that outlives any single call.
        // ANSWER_NOT_ASKED is what comes back when no question appears.
        auto answer = std::make_shared<CFileAssociations::Answer>(CFileAssociations::ANSWER_NOT_ASKED);
        CVLDefaultViewer* question = CheckDefaultViewerAtStartup(
            nullptr, true, associations, [answer](CFileAssociations::Answer given) { *answer = given; });
        // A null return means the check decided not to ask.
        shown = question != nullptr;
        if (!question)
            return *answer;
        EXPECT_TRUE(question->IsShown());
        // Because the question is not modal, the action is applied directly here instead of
        // through DriveModal.
        EXPECT_FALSE(question->IsModal());
        act(*question);
        if (question->IsShown())
            question->Close(); // left unanswered: the close box
        // The answer is read only after no window named default_viewer_dialog can be found among
        // top-level windows.
        EXPECT_TRUE(PumpUntil([&] { return !FindNamed<wxDialog>(nullptr, "default_viewer_dialog"); }));
        return *answer;
    }
    // True only when the first entry for application/dicom under Default Applications is
    // velmora.desktop.
    bool VelmoraIsDefault() const {
        CMimeAppsList list;
        list.Load(folder.WFile("config/mimeapps.list"));
        const auto entries = list.GetEntries(L"Default Applications", L"application/dicom");
        return !entries.empty() && entries.front() == L"velmora.desktop";
    }

    // The starting list names another viewer, so Velmora begins as not the default and the
    // question is due.
    static constexpr const char* kList = "[Default Applications]\napplication/dicom=other-viewer.desktop;\n";
    CTestFolder folder;
    CScopedEnvironment environment;
    CScopedSettingsStore settingsStore;
    const bool savedPrompt = GetSettings()->IsShowDefaultViewerPrompt(); // through the empty store
    std::shared_ptr<CFileAssociations> associations;
    std::vector<std::string> tools;
    bool shown = false;
};

} // namespace

TEST_F(DefaultViewerDlgTest, ShowsTheQuestionWithYesAsDefault) {
    wxString text, title, defaultName;
    std::vector<wxString> labels;
    Check([&](wxDialog& dialog) {
        title = dialog.GetTitle();
        text = FindNamed<wxWindow>(&dialog, "default_viewer_text")->GetLabel();
        for (const char* name : {"default_viewer_yes", "default_viewer_no", "default_viewer_not_now"})
            if (auto* button = FindNamed<wxButton>(&dialog, name))
                labels.push_back(button->GetLabel());
        if (auto* item = dialog.GetDefaultItem())
            defaultName = item->GetName();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(title, "Velmora");
    text.Replace("\n", " "); // wrapped to the dialog's width
    EXPECT_EQ(text,
              "Velmora is not currently set as your default dicom viewer. Would you like to make it your "
              "default viewer?");
    EXPECT_EQ(labels, (std::vector<wxString>{"Yes", "No", "Not now"}));
    EXPECT_EQ(defaultName, "default_viewer_yes");
}

TEST_F(DefaultViewerDlgTest, EachAnswerDoesWhatItSays) {
    struct Case {
        const char* how;
        std::function<void(wxDialog&)> act;
        CFileAssociations::Answer answer;
        bool bound;
        int prompt; // "DefaultViewerDlg" afterwards
    };
    const auto click = [](const char* name) {
        return [name](wxDialog& dialog) { ClickButton(FindNamed<wxButton>(&dialog, name)); };
    };
    // Escape and the close box answer like No. Only Not now stores 0 for DefaultViewerDlg; every
    // other case stores 1.
    const Case cases[] = {
        {"Yes", click("default_viewer_yes"), CFileAssociations::ANSWER_YES, true, 1},
        {"No", click("default_viewer_no"), CFileAssociations::ANSWER_NO, false, 1},
        {"Escape", [](wxDialog& dialog) { PressKey(&dialog, WXK_ESCAPE); }, CFileAssociations::ANSWER_NO,
         false, 1},
        {"close box", [](wxDialog& dialog) { dialog.Close(); }, CFileAssociations::ANSWER_NO, false, 1},
        {"Not now", click("default_viewer_not_now"), CFileAssociations::ANSWER_NOT_NOW, false, 0},
    };
    for (const auto& c : cases) {
        // Each case starts over with a fresh store, the prompt on, the original list, no data
        // folder and no recorded tools, so earlier cases leave nothing behind.
        CScopedSettingsStore fresh;
        GetSettings()->SetShowDefaultViewerPrompt(true);
        WriteBytes(folder.File("config/mimeapps.list"), kList);
        std::filesystem::remove_all(folder.Path() / "data");
        tools.clear();
        EXPECT_EQ(Check(c.act), c.answer) << c.how;
        // Run from a build tree, only "Yes" registers the file type in the user's data folder.
        EXPECT_EQ(std::filesystem::exists(folder.Path() / "data/applications/velmora.desktop"), c.bound)
            << c.how;
        EXPECT_EQ(std::filesystem::exists(folder.Path() / "data"), c.bound) << c.how;
        EXPECT_TRUE(shown) << c.how;
        EXPECT_EQ(VelmoraIsDefault(), c.bound) << c.how;
        // A default of -1 would show that nothing was written at all.
        EXPECT_EQ(fresh.store->ReadInt(L"DefaultViewerDlg", -1), c.prompt) << c.how;
        // The desktop is told once, after both extensions.
        const std::vector<std::string> told{"update-mime-database", "update-desktop-database"};
        // Yes runs both desktop tools, once each and in this order; the other answers run none.
        EXPECT_EQ(tools, c.bound ? told : std::vector<std::string>{}) << c.how;
    }
}

// A stored prompt of false, or a list that already names velmora.desktop, each keeps the question
// from appearing.
TEST_F(DefaultViewerDlgTest, NotAskedAfterNotNowOrWhenAlreadyTheDefault) {
    GetSettings()->SetShowDefaultViewerPrompt(false);
    EXPECT_EQ(Check([](wxDialog&) {}), CFileAssociations::ANSWER_NOT_ASKED);
    EXPECT_FALSE(shown);

    GetSettings()->SetShowDefaultViewerPrompt(true);
    WriteBytes(folder.File("config/mimeapps.list"),
               "[Default Applications]\napplication/dicom=velmora.desktop;\n");
    EXPECT_EQ(Check([](wxDialog&) {}), CFileAssociations::ANSWER_NOT_ASKED);
    EXPECT_FALSE(shown);
}
