/*
 * Checks that the new-version dialog makes AskDownloadNewVersion return true only when its
 * download button is pressed, and false after its cancel button or Escape. Each case runs the
 * modal dialog through DriveModal, which calls the inspecting lambda on the shown dialog and
 * reports in `shown` whether it appeared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DialogTestSupport.h"
#include "dialogs/VLVersionDlg.h"

TEST(VersionDlg, DownloadOnlyThroughTheDownloadButton) {
    struct Case {
        const char* how;
        std::function<void(wxDialog&)> act;
        bool download;
    };
    const Case cases[] = {
        {"Download", [](wxDialog& d) { ClickButton(FindNamed<wxButton>(&d, "version_download")); }, true},
        {"Cancel", [](wxDialog& d) { ClickButton(FindNamed<wxButton>(&d, "version_cancel")); }, false},
        {"Escape", [](wxDialog& d) { PressKey(&d, WXK_ESCAPE); }, false},
    };
    for (const auto& c : cases) {
        wxString title, text, defaultName, downloadLabel;
        bool shown = false;
        const bool answer = DriveModal<bool>(
            "version_dialog",
            [&](wxDialog& dialog) {
                // Everything is read before `c.act` runs, because the action answers the dialog
                // and ends its modal loop.
                title = dialog.GetTitle();
                text = static_cast<CVLVersionDlg&>(dialog).GetText();
                if (auto* item = dialog.GetDefaultItem())
                    defaultName = item->GetName();
                if (auto* button = FindNamed<wxButton>(&dialog, "version_download"))
                    downloadLabel = button->GetLabel();
                c.act(dialog);
            },
            [] { return AskDownloadNewVersion(nullptr, L"New version 0.7.8 (Build 1) was released"); },
            shown);
        // A failed ASSERT returns from the whole test, so later cases are skipped.
        ASSERT_TRUE(shown) << c.how;
        EXPECT_EQ(answer, c.download) << c.how;
        EXPECT_EQ(title, "Information");
        EXPECT_EQ(text, "New version 0.7.8 (Build 1) was released");
        EXPECT_EQ(downloadLabel, "&Download");
        // The download button is the default item even though Escape and Cancel must still answer
        // false.
        EXPECT_EQ(defaultName, "version_download");
    }
}
