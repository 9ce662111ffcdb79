#pragma once

#include <array>

#include <wx/dialog.h>

class wxRadioButton;
class wxSpinButton;
class wxTextCtrl;

// The "Zoom" dialog of the custom zoom command: fit to the window, one of six preset percentages,
// or any percentage from 10 to 400 typed or stepped with the spin.
class CCustomZoomDlg : public wxDialog {
public:
    static constexpr int kMinPercent = 10;
    static constexpr int kMaxPercent = 400;

    // `fitChosen`: the view is in fit mode; `fitPercent`: the fit zoom in percent; `percent`: the
    // current zoom in percent.
    CCustomZoomDlg(wxWindow* parent, bool fitChosen, int fitPercent, int percent);

    // Runs the dialog modally; on OK `fitChosen` and `percent` hold the choice.
    static bool Run(wxWindow* parent, bool& fitChosen, int fitPercent, int& percent);

    // Fit stays chosen only while the field still shows the fit percentage (then any fit percentage
    // is accepted); otherwise the percentage must lie in 10 to 400, else the range message is shown
    // and false returned.
    bool TransferDataFromWindow() override;

    bool IsFitChosen() const { return fitChosen; }
    int GetPercent() const { return percent; }
    int GetFitPercent() const { return fitPercent; }

private:
    static constexpr int kPresetCount = 6;
    static const std::array<int, kPresetCount> presetPercents;

    void OnFit(wxCommandEvent& event);
    void OnPreset(wxCommandEvent& event);
    void OnPercentText(wxCommandEvent& event);
    // Checks the radio matching the field: "&Fit" when fit is chosen and the field shows the fit
    // percentage, else the preset with exactly the field's text, else none.
    void UpdateRadios();
    void WritePercent(int value);

    int percent;
    int fitPercent;
    bool fitChosen;
    wxRadioButton* fitRadio = nullptr;
    std::array<wxRadioButton*, kPresetCount> presetRadios{};
    // Hidden member of the radio group, checked when no visible radio applies (a group of native
    // radio buttons cannot have all of them unchecked).
    wxRadioButton* noneRadio = nullptr;
    wxTextCtrl* percentEdit = nullptr;
    wxSpinButton* percentSpin = nullptr;
};
