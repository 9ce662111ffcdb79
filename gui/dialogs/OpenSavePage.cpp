/*
 * Builds two identical rows, one for the open folder and one for the save folder. Each row has an
 * edit field, a "..." browse button and a "remember last used" box. Each row keeps acceptedText,
 * the last folder text it took. An edit is checked when the field loses focus and, if it names no
 * existing folder, goes back to that text. Browsing goes through chooseFolder, which holds the
 * wxDirDialog helper unless SetFolderChooser replaced it. OnOK checks any edit still in progress
 * before it writes the four settings.
 */
#include "dialogs/OpenSavePage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/VLSetting.h"

namespace {
// The folder browser: starts at the given folder and lets the user create new folders.
bool BrowseForFolder(wxWindow* owner, wxString& folder) {
    wxDirDialog dialog(owner, "Select folder", folder, wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    folder = dialog.GetPath();
    return true;
}

wxString WithSeparator(wxString folder) {
    // Adds the platform separator once: "/data" becomes "/data/" on Unix. An empty string, or a
    // folder already ending in "/" or "\", is returned as it was.
    if (!folder.empty() && !folder.EndsWith("/") && !folder.EndsWith("\\"))
        folder += wxFileName::GetPathSeparator();
    return folder;
}
} // namespace

COpenSavePage::COpenSavePage(wxWindow* parent)
    : COptionPage(parent, "Open and Save"), chooseFolder(BrowseForFolder) {
    // The prefix names the controls "open_folder", "open_browse" and "open_use_last".
    AddFolderRow(open, "Default &open folder", "open");
    AddFolderRow(save, "Default &save folder", "save");
}

void COpenSavePage::AddFolderRow(FolderRow& row, const wxString& label, const wxString& prefix) {
    wxSizer* sizer = GetContentSizer();
    sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    row.edit = new wxTextCtrl(this, wxID_ANY);
    row.edit->SetName(prefix + "_folder");
    line->Add(row.edit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row.browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    row.browse->SetName(prefix + "_browse");
    line->Add(row.browse, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(line, 0, wxEXPAND | wxALL, 5);
    row.useLast = new wxCheckBox(this, wxID_ANY, "remember last used");
    row.useLast->SetName(prefix + "_use_last");
    sizer->Add(row.useLast, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    sizer->AddSpacer(5);

    // The rows live as long as the page, so the handlers may keep references to them.
    row.useLast->Bind(wxEVT_CHECKBOX, [this, &row](wxCommandEvent&) { OnUseLastClicked(row); });
    row.browse->Bind(wxEVT_BUTTON, [this, &row](wxCommandEvent&) { OnBrowse(row); });
    row.edit->Bind(wxEVT_KILL_FOCUS, [this, &row](wxFocusEvent& event) {
        OnEditLeft(row);
        // Skipping lets the default focus handling still run after the check.
        event.Skip();
    });
}

void COpenSavePage::OnInitDialog() {
    const auto settings = GetSettings();
    if (!settings)
        return;
    SetFolderText(open, settings->GetOpenFolder());
    open.useLast->SetValue(settings->IsUseLastOpen());
    // While "remember last used" is on, the stored folder cannot be edited.
    open.edit->Enable(!open.useLast->GetValue());
    SetFolderText(save, settings->GetSaveFolder());
    save.useLast->SetValue(settings->IsUseLastSave());
    save.edit->Enable(!save.useLast->GetValue());
}

void COpenSavePage::SetFolderText(FolderRow& row, const wxString& text) {
    // ChangeValue sets the text without a text event, and keeping acceptedText equal to it means
    // the next focus loss sees no edit.
    row.edit->ChangeValue(text);
    row.acceptedText = text;
}

void COpenSavePage::OnUseLastClicked(FolderRow& row) {
    row.edit->Enable(!row.useLast->GetValue());
    SetModified();
}

void COpenSavePage::OnBrowse(FolderRow& row) {
    wxString folder = row.edit->GetValue();
    // An empty chooser, or a cancelled browse, leaves the row exactly as it was.
    if (!chooseFolder || !chooseFolder(this, folder))
        return;
    SetFolderText(row, WithSeparator(folder));
    row.useLast->SetValue(false);
    // Choosing a folder by hand turns off "remember last used", so the edit is enabled again to
    // match.
    row.edit->Enable();
    SetModified();
}

void COpenSavePage::OnEditLeft(FolderRow& row) {
    const wxString text = row.edit->GetValue();
    // An unchanged text is neither checked on disk nor counted as a modification.
    if (text == row.acceptedText)
        return;
    // Only an existing folder is taken; anything else quietly returns to the previous text.
    if (wxFileName::DirExists(text)) {
        row.acceptedText = text;
        SetModified();
    } else {
        // A folder that does not exist is replaced by the last accepted text without a message.
        row.edit->ChangeValue(row.acceptedText);
    }
}

void COpenSavePage::OnOK() {
    const auto settings = GetSettings();
    if (!settings)
        return;
    // A text still being edited when OK is pressed has not lost the focus yet.
    OnEditLeft(open);
    OnEditLeft(save);
    settings->SetUseLastOpen(open.useLast->GetValue());
    settings->SetUseLastSave(save.useLast->GetValue());
    // The folder text is written even when "remember last used" is on, so it is still there when
    // the box is cleared later.
    settings->SetOpenFolder(open.edit->GetValue().ToStdWstring());
    settings->SetSaveFolder(save.edit->GetValue().ToStdWstring());
}
