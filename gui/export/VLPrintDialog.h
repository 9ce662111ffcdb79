#pragma once

#include <memory>

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
struct CPrintOptions;

// The print choices of the session: all DICOM frames and images per page, the header's DICOM
// information and page number, the footer's page number and print text, and a button to the
// paper and orientation of the process-wide page setup. Titled "Print Setup" in setup mode and
// "Print" before printing. OK writes the choices into the options.
class CVLPrintDialog : public wxDialog {
public:
    // The items of the images-per-page list.
    static const int kImagesPerPage[10];

    CVLPrintDialog(wxWindow* parent, std::shared_ptr<CPrintOptions> options, bool setupOnly = true);

    // Reads the controls into the options and closes with OK.
    void OnOK(wxCommandEvent& event);

private:
    void OnPageSetup(wxCommandEvent& event);
    void ShowPaper();

    std::shared_ptr<CPrintOptions> options;
    wxCheckBox* allFrames = nullptr;
    wxChoice* imagesPerPage = nullptr;
    wxCheckBox* dicomInfo = nullptr;
    wxCheckBox* headerPageNumber = nullptr;
    wxCheckBox* footerPageNumber = nullptr;
    wxTextCtrl* footerText = nullptr;
    wxStaticText* paper = nullptr;
};
