/*
 * Builds the "Information" dialog that offers a newer release, and wires it into the update check
 * and URL opening. RunUpdateCheck sets the checker's download question to a callback that shows
 * this dialog modally, then runs CheckForUpdates. AskDownloadNewVersion turns the dialog's result
 * into true only for Download. InstallBrowserUrlOpener registers the browser launcher that the
 * core uses to open pages.
 */
#include "dialogs/VLVersionDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/UrlOpener.h"

CVLVersionDlg::CVLVersionDlg(wxWindow* parent, const std::wstring& message)
    : wxDialog(parent, wxID_ANY, "Information") {
    SetName("version_dialog");
    auto* top = new wxBoxSizer(wxVERTICAL);
    text = new wxStaticText(this, wxID_ANY, wxString());
    text->SetLabelText(wxString(message)); // literal: an '&' in the text is no mnemonic
    text->SetName("version_text");
    top->Add(text, 0, wxALL, 12);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* download = new wxButton(this, wxID_OK, "&Download");
    download->SetName("version_download");
    buttons->AddButton(download);
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    cancel->SetName("version_cancel");
    buttons->AddButton(cancel);
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    download->SetDefault();
    download->SetFocus();
    // Each button is handled here without Skip, which replaces the dialog's own OK and Cancel
    // handling, so Finish alone sets the return code and closes.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_OK); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); }, wxID_CANCEL);
    CentreOnParent();
}

wxString CVLVersionDlg::GetText() const {
    return text->GetLabelText();
}

// A modal run ends with the code. When the dialog is shown modelessly it only hides, and the code
// can still be read through GetReturnCode.
void CVLVersionDlg::Finish(int code) {
    SetReturnCode(code);
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

bool AskDownloadNewVersion(wxWindow* parent, const std::wstring& text) {
    CVLVersionDlg dialog(parent, text);
    return dialog.ShowModal() == wxID_OK;
}

CUpdateChecker::Result RunUpdateCheck(wxWindow* parent, CUpdateChecker& checker) {
    checker.SetDownloadQuestion(
        [parent](const std::wstring& text) { return AskDownloadNewVersion(parent, text); });
    return checker.CheckForUpdates();
}

CUpdateChecker::Result RunUpdateCheck(wxWindow* parent) {
    CUpdateChecker checker;
    return RunUpdateCheck(parent, checker);
}

void InstallBrowserUrlOpener() {
    // The core hands over only http and https addresses; checked again here, at the last step.
    SetUrlOpener(
        [](const std::wstring& url) { return IsWebAddress(url) && wxLaunchDefaultBrowser(wxString(url)); });
}
