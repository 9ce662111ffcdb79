#pragma once

#include <memory>
#include <vector>

#include <wx/dialog.h>

#include "document/DialogService.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;
class CBaseObject;
class CExportSourceChoice;

// "Export to Images": destination folder, source, picture format and the frame and sub-folder
// choices. OK makes sure the folder exists and can be written, and stores the choices in the
// settings.
class CExportToImagesDlg : public wxDialog {
public:
    CExportToImagesDlg(wxWindow* parent, const std::shared_ptr<CBaseObject>& root);

    // The choices after OK.
    const CPictureExportChoice& GetChoice() const { return choice; }

    // Reads the controls; closes with OK when the destination can be written, otherwise says
    // "You must have write permission" and stays open.
    void OnOK(wxCommandEvent& event);

private:
    void OnBrowse(wxCommandEvent& event);
    void OnFormat(wxCommandEvent& event);

    std::shared_ptr<CBaseObject> root;
    CPictureExportChoice choice;
    wxTextCtrl* destination = nullptr;
    CExportSourceChoice* source = nullptr;
    wxChoice* format = nullptr;
    // The format identifier of each entry of `format`.
    std::vector<int> formatIdentifiers;
    wxCheckBox* separateFrames = nullptr;
    wxCheckBox* subFolders = nullptr;
};

// Shows the dialog over the document's root object; true and the choices on OK.
bool RunPictureExportDialog(wxWindow* parent, const std::shared_ptr<CBaseObject>& root,
                            CPictureExportChoice& choice);
