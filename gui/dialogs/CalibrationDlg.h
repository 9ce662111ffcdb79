#pragma once

#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;

// "Calibration": the real length of the line drawn with the calibration tool, typed in millimetres,
// centimetres or inches and kept in millimetres.
class CCalibrationDlg : public wxDialog {
public:
    // `distance`: the drawn length in image pixels, shown with two decimals as the starting value.
    CCalibrationDlg(wxWindow* parent, float distance);

    // On OK `distance` holds the entered length in millimetres.
    static bool Run(wxWindow* parent, float& distance);

    void SetDistance(float value) { distance = value; }
    // The drawn length until the text or the unit is changed, then the entered length in
    // millimetres (text that is not a number counts as 0).
    float GetDistance() const { return distance; }

private:
    void Recompute();

    float distance;
    wxTextCtrl* distanceEdit = nullptr;
    wxChoice* unitChoice = nullptr;
};
