#pragma once

#include <functional>

#include "dialogs/OptionPage.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;

// "Open and Save": the default folders of the open and save dialogs and whether the last used folder
// replaces them.
class COpenSavePage : public COptionPage {
public:
    // Asks the user for a folder starting at `folder`; on true `folder` holds the choice.
    using FolderChooser = std::function<bool(wxWindow* owner, wxString& folder)>;

    explicit COpenSavePage(wxWindow* parent);

    void OnOK() override;

    // Replaces the folder browser behind the "..." buttons (tests).
    void SetFolderChooser(FolderChooser chooser) { chooseFolder = std::move(chooser); }

protected:
    void OnInitDialog() override;

private:
    // One folder edit with its "remember last used" box and "..." button.
    struct FolderRow {
        wxTextCtrl* edit = nullptr;
        wxCheckBox* useLast = nullptr;
        wxButton* browse = nullptr;
        wxString acceptedText; // what a failed edit falls back to
    };

    void AddFolderRow(FolderRow& row, const wxString& label, const wxString& prefix);
    void OnUseLastClicked(FolderRow& row);
    void OnBrowse(FolderRow& row);
    void OnEditLeft(FolderRow& row);
    void SetFolderText(FolderRow& row, const wxString& text);

    FolderRow open;
    FolderRow save;
    FolderChooser chooseFolder;
};
