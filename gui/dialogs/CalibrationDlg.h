#pragma once

#include <optional>

#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;

// "Calibration": the real length of the line drawn with the calibration tool, typed in millimetres,
// centimetres or inches and kept in millimetres.
class CCalibrationDlg : public wxDialog {
public:
    // `distance`: the drawn line's length in millimetres, shown with two decimals as the starting
    // value; 0 or less leaves the field empty.
    CCalibrationDlg(wxWindow* parent, float distance);

    // On OK `distance` holds the entered length in millimetres, always positive.
    static bool Run(wxWindow* parent, float& distance);

    // The starting length until the text or the unit is changed, then the entered length in
    // millimetres; empty while the text is not a positive number.
    std::optional<float> GetDistance() const { return distance; }
    // OK is refused with a message while the text is not a positive number.
    bool TransferDataFromWindow() override;

private:
    void Recompute();

    std::optional<float> distance;
    wxTextCtrl* distanceEdit = nullptr;
    wxChoice* unitChoice = nullptr;
};
