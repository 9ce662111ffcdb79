/*
 * A modal dialog that asks for the real length of the calibration line, as a text field plus a
 * unit choice of mm, cm or inches. Each edit of the text or change of the unit converts the text
 * again through CalibrationDistance into the optional length in millimetres. OK is refused while
 * that length is empty. Run copies the accepted length back to the caller.
 */
#include "dialogs/CalibrationDlg.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "annotation/Calibration.h"
#include "dialogs/DialogFields.h"
#include "util/MessageService.h"

CCalibrationDlg::CCalibrationDlg(wxWindow* parent, float distance)
    : wxDialog(parent, wxID_ANY, "Calibration") {
    SetName("CalibrationDlg");
    // A starting length of 0 or less leaves the length empty, so OK is refused until the user
    // types a valid length.
    if (distance > 0)
        this->distance = distance;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    distanceEdit = new wxTextCtrl(this, wxID_ANY,
                                  distance > 0 ? wxString(FormatCalibrationDistance(distance)) : wxString());
    distanceEdit->SetName("distance");
    row->Add(distanceEdit, wxSizerFlags(1).CenterVertical());
    unitChoice = new wxChoice(this, wxID_ANY);
    unitChoice->SetName("unit");
    // In the order of the calibration units.
    unitChoice->Insert("mm", CALIBRATION_MM);
    unitChoice->Insert("cm", CALIBRATION_CM);
    unitChoice->Insert("inches", CALIBRATION_INCHES);
    // Millimetres is preselected because the starting length is given in millimetres.
    unitChoice->SetSelection(CALIBRATION_MM);
    row->Add(unitChoice, wxSizerFlags().CenterVertical().Border(wxLEFT, 6));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Please enter the distance:"),
             wxSizerFlags().Border(wxALL & ~wxBOTTOM, 10));
    top->Add(row, wxSizerFlags().Expand().Border(wxALL, 10));
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL & ~wxTOP, 10));
    SetSizerAndFit(top);
    CentreOnParent();

    // Bound after the text was set, so the drawn length stays until the user changes something.
    distanceEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Recompute(); });
    unitChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Recompute(); });
    distanceEdit->SetFocus();
    distanceEdit->SelectAll();
}

bool CCalibrationDlg::Run(wxWindow* parent, float& distance) {
    CCalibrationDlg dialog(parent, distance);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // Dereferencing is sound here: ShowModal returns wxID_OK only after TransferDataFromWindow
    // accepted a non-empty length.
    distance = *dialog.GetDistance();
    return true;
}

bool CCalibrationDlg::TransferDataFromWindow() {
    if (distance)
        return true;
    GetMessageService().ShowMessage(L"Please enter a length greater than 0.");
    distanceEdit->SetFocus();
    distanceEdit->SelectAll();
    return false;
}

void CCalibrationDlg::Recompute() {
    // The length is read with '.'; a user typing the locale's separator means the same.
    wxString text = distanceEdit->GetValue();
    const wxChar separator = LocaleDecimalSeparator();
    // Example: with the separator ',' the text "2,5" becomes "2.5". A text that already holds a
    // '.' is left as typed, and so is any text when the locale separator is '.' or unknown.
    if (separator && separator != '.' && text.find('.') == wxString::npos)
        text.Replace(wxString(separator), ".");
    // With no unit selected, the text is read as millimetres.
    const int unit = unitChoice->GetSelection() == wxNOT_FOUND ? CALIBRATION_MM : unitChoice->GetSelection();
    distance = CalibrationDistance(text.ToStdWstring(), unit);
}
