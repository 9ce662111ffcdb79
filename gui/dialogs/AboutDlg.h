#pragma once

#include <wx/datetime.h>
#include <wx/dialog.h>

class wxHyperlinkCtrl;
class wxHyperlinkEvent;

// "About Velmora Viewer": the product, its version and build time, and links to the product's web
// site and its support page.
class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);

    static void Run(wxWindow* parent);

    // "5 March 2024 - 07:08:09": day without a leading zero, the month's name, 24-hour time.
    static wxString FormatBuildTime(const wxDateTime& time);
    // The modification time of the running executable in local time; invalid when unknown.
    static wxDateTime GetExecutableTime();

    wxHyperlinkCtrl* GetSiteLink() const { return siteLink; }
    wxHyperlinkCtrl* GetForumLink() const { return forumLink; }

private:
    void OnLink(wxHyperlinkEvent& event);

    wxHyperlinkCtrl* siteLink = nullptr;
    wxHyperlinkCtrl* forumLink = nullptr;
};
