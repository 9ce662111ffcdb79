#pragma once

#include <memory>

#include <wx/dialog.h>

#include "document/DialogService.h"

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
class CBaseObject;
class CExportSourceChoice;

// "Export to Avi": output file, source, each DICOM frame or the first, frames per second (0 to 100)
// and the compression choice. OK makes sure the folder can be written, asks before replacing a file
// and stores the choices in the settings.
class CExportToAviDlg : public wxDialog {
public:
    CExportToAviDlg(wxWindow* parent, const std::shared_ptr<CBaseObject>& root);

    // The choices after OK.
    const CVideoExportChoice& GetChoice() const { return choice; }

    // Reads and checks the controls; closes with OK or stays open after telling why.
    void OnOK(wxCommandEvent& event);

private:
    void OnBrowse(wxCommandEvent& event);

    std::shared_ptr<CBaseObject> root;
    CVideoExportChoice choice;
    wxTextCtrl* outputFile = nullptr;
    CExportSourceChoice* source = nullptr;
    wxCheckBox* eachFrame = nullptr;
    wxTextCtrl* framesPerSecond = nullptr;
    wxRadioButton* noCompression = nullptr;
    wxRadioButton* withCompression = nullptr;
};

// Shows the dialog over the document's root object; true and the choices on OK.
bool RunVideoExportDialog(wxWindow* parent, const std::shared_ptr<CBaseObject>& root,
                          CVideoExportChoice& choice);
