/*
 * Builds a modal about box: a bold title, a two-column grid with the version, the build time and a
 * homepage link, then a support-forum link and an OK button. Both link addresses come from
 * GetWebLinkAddress fed with the update host read from the settings, and a click on either link
 * goes through OnLink to the shared web opener. The build time is the running executable's file
 * modification time, turned into text by FormatBuildTime. Run creates the dialog on the stack and
 * shows it modally.
 */
#include "dialogs/AboutDlg.h"

#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include "app/UrlOpener.h"
#include "app/VLPath.h"
#include "app/VLSetting.h"
#include "app/Version.h"
#include "app/WebLinks.h"

namespace {

// With no settings object the host is an empty string, and both link addresses are built from that
// empty host.
wxString WebHost() {
    const auto settings = GetSettings();
    return settings ? wxString(settings->GetUpdateHost()) : wxString();
}

// The control shows its address as its label. The window name lets the link be looked up by name,
// like the other named controls of the dialog.
wxHyperlinkCtrl* MakeLink(wxWindow* parent, const wxString& address, const wxString& name,
                          const wxString& tip) {
    auto* link = new wxHyperlinkCtrl(parent, wxID_ANY, address, address);
    link->SetName(name);
    link->SetToolTip(tip);
    return link;
}

} // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Velmora Viewer") {
    SetName("AboutDlg");
    const wxString host = WebHost();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, wxID_ANY, "Velmora - free DICOM viewer");
    title->SetFont(title->GetFont().Bold());
    top->Add(title, wxSizerFlags().Border(wxALL, 10));

    // Two columns, so addRow must always add a label and a value together or every later row would
    // shift by one cell.
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    auto addRow = [this, grid](const wxString& label, wxWindow* value) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), wxSizerFlags().CenterVertical());
        grid->Add(value, wxSizerFlags().CenterVertical());
    };
    auto* version = new wxStaticText(this, wxID_ANY, wxString(VersionText(GetRunningVersion())));
    version->SetName("version");
    addRow("Version:", version);
    auto* buildTime = new wxStaticText(this, wxID_ANY, FormatBuildTime(GetExecutableTime()));
    buildTime->SetName("buildTime");
    addRow("Build time:", buildTime);
    siteLink = MakeLink(this, wxString(GetWebLinkAddress(ID_HELP_WEBSITE, host.ToStdWstring())), "siteLink",
                        "Visit Velmora site");
    addRow("Homepage:", siteLink);
    top->Add(grid, wxSizerFlags().Border(wxLEFT | wxRIGHT, 10));

    top->Add(new wxStaticText(this, wxID_ANY, "To send comments and report bugs use support forum at:"),
             wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 10));
    // The support page of the product's web host serves as the forum.
    forumLink = MakeLink(this, wxString(GetWebLinkAddress(ID_HELP_FEEDBACK, host.ToStdWstring())),
                         "forumLink", "Visit Velmora forum");
    top->Add(forumLink, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 10));

    top->Add(CreateStdDialogButtonSizer(wxOK), wxSizerFlags().Expand().Border(wxALL, 10));
    // The dialog is fitted to its contents before CentreOnParent, so the centring uses the final
    // size.
    SetSizerAndFit(top);
    CentreOnParent();

    // Both links share OnLink. Because OnLink does not call Skip, the control's own default
    // opening of the address does not also run.
    siteLink->Bind(wxEVT_HYPERLINK, &CAboutDlg::OnLink, this);
    forumLink->Bind(wxEVT_HYPERLINK, &CAboutDlg::OnLink, this);
    // The OK button takes the focus, so the first link is not the focused control when the dialog
    // opens.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->SetFocus();
}

void CAboutDlg::Run(wxWindow* parent) {
    CAboutDlg dialog(parent);
    dialog.ShowModal();
}

// The day is formatted separately with %d because the date format's day field pads to two digits:
// day 5 gives "5", not "05". An invalid time gives an empty string, so the build time row shows
// nothing.
wxString CAboutDlg::FormatBuildTime(const wxDateTime& time) {
    if (!time.IsValid())
        return wxString();
    return wxString::Format("%d", time.GetDay()) + time.Format(" %B %Y - %H:%M:%S");
}

// The executable path from the application's path settings is preferred. wxStandardPaths is the
// fallback when those settings are missing or give an empty path. A file that does not exist
// yields an invalid wxDateTime.
wxDateTime CAboutDlg::GetExecutableTime() {
    wxString path;
    if (const auto paths = GetPaths())
        path = wxString(paths->GetPath(PATH_EXECUTABLE));
    if (path.empty())
        path = wxStandardPaths::Get().GetExecutablePath();
    const wxFileName file(path);
    return file.FileExists() ? file.GetModificationTime() : wxDateTime();
}

void CAboutDlg::OnLink(wxHyperlinkEvent& event) {
    // Only web addresses are opened; the host comes from the settings.
    OpenWebAddress(event.GetURL().ToStdWstring());
}
