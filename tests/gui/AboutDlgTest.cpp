/*
 * Checks the about dialog. Its version and build-time labels, found by window name, must match
 * what the dialog's own static helpers compute, and its site and forum links must carry addresses
 * built from the settings' update host. A hyperlink event on the forum link must reach the URL
 * opener that CUrlRecorder captures. A second test pins the layout FormatBuildTime gives a date.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/hyperlink.h>
#include <wx/stattext.h>

#include "DialogTestSupport.h"
#include "ScopedServices.h"
#include "app/UrlOpener.h"
#include "app/VLSetting.h"
#include "app/Version.h"
#include "app/WebLinks.h"
#include "dialogs/AboutDlg.h"

TEST(AboutDlg, ShowsVersionBuildTimeAndLinks) {
    CAboutDlg dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "About Velmora Viewer");
    auto* version = FindNamed<wxStaticText>(&dialog, "version");
    auto* buildTime = FindNamed<wxStaticText>(&dialog, "buildTime");
    ASSERT_TRUE(version && buildTime);
    EXPECT_EQ(version->GetLabel(), wxString(VersionText(GetRunningVersion())));
    EXPECT_FALSE(buildTime->GetLabel().empty()) << "the test program has a modification time";
    EXPECT_EQ(buildTime->GetLabel(), CAboutDlg::FormatBuildTime(CAboutDlg::GetExecutableTime()));

    const std::wstring host = GetSettings()->GetUpdateHost();
    wxHyperlinkCtrl* site = dialog.GetSiteLink();
    wxHyperlinkCtrl* forum = dialog.GetForumLink();
    ASSERT_TRUE(site && forum);
    EXPECT_EQ(site->GetURL(), wxString(GetWebLinkAddress(ID_HELP_WEBSITE, host)));
    EXPECT_EQ(forum->GetURL(), wxString(GetWebLinkAddress(ID_HELP_FEEDBACK, host)));
    EXPECT_EQ(site->GetToolTipText(), "Visit Velmora site");
    EXPECT_EQ(forum->GetToolTipText(), "Visit Velmora forum");

    // A click hands the address to the program's opener, which accepts web addresses only.
    CUrlRecorder pages;
    // ProcessWindowEvent sends the event straight to the control's handlers, so no real click or
    // browser is needed; the recorder captures the opened address while in scope.
    wxHyperlinkEvent click(forum, forum->GetId(), forum->GetURL());
    forum->ProcessWindowEvent(click);
    EXPECT_EQ(pages.opened, std::vector<std::wstring>{GetWebLinkAddress(ID_HELP_FEEDBACK, host)});
}

TEST(AboutDlg, BuildTimeHasNoLeadingZeroInTheDay) {
    // 5 March 2024 at 07:08:09: the day must print as "5 " while hour, minute and second keep two
    // digits.
    const wxDateTime time(5, wxDateTime::Mar, 2024, 7, 8, 9);
    const wxString text = CAboutDlg::FormatBuildTime(time);
    EXPECT_TRUE(text.StartsWith("5 ")) << text;
    EXPECT_TRUE(text.EndsWith(" 2024 - 07:08:09")) << text;
    EXPECT_NE(text.find(wxDateTime::GetMonthName(wxDateTime::Mar)), wxString::npos) << text;
    // A default wxDateTime is invalid, and its text must be empty.
    EXPECT_TRUE(CAboutDlg::FormatBuildTime(wxDateTime()).empty());
}
