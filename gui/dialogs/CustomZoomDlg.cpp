/*
 * A modal zoom dialog with a Fit radio, six preset radios and a percentage field paired with a
 * spin button. The field holds the result: the radios write their percentage into it, and every
 * text change works out again through UpdateRadios which radio is checked. fitChosen records
 * whether Fit is the current choice. A preset or a spin step clears it, and so does OK when the
 * field no longer shows the fit percentage. TransferDataFromWindow checks the field against 10 to
 * 400 unless Fit still stands, and Run copies the choice back to the caller.
 */
#include "dialogs/CustomZoomDlg.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/DialogFields.h"
#include "dialogs/SpinBuddy.h"

// Listed in the order the radios appear from top to bottom. Each entry gives a radio labelled like
// "&400%" and named like "zoom400".
const std::array<int, CCustomZoomDlg::kPresetCount> CCustomZoomDlg::presetPercents = {400, 200, 100,
                                                                                      66,  50,  33};

CCustomZoomDlg::CCustomZoomDlg(wxWindow* parent, bool fitChosen, int fitPercent, int percent)
    : wxDialog(parent, wxID_ANY, "Zoom"), percent(percent), fitPercent(fitPercent), fitChosen(fitChosen) {
    SetName("CustomZoomDlg");
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Zoom to");
    wxWindow* box = group->GetStaticBox();

    fitRadio = new wxRadioButton(box, wxID_ANY, "&Fit", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    fitRadio->SetName("fit");
    group->Add(fitRadio, wxSizerFlags().Border(wxALL, 3));
    // All preset radios share OnPreset, which finds its percentage by matching the radio that sent
    // the event.
    for (int i = 0; i < kPresetCount; ++i) {
        presetRadios[i] = new wxRadioButton(box, wxID_ANY, wxString::Format("&%d%%", presetPercents[i]));
        presetRadios[i]->SetName(wxString::Format("zoom%d", presetPercents[i]));
        group->Add(presetRadios[i], wxSizerFlags().Border(wxALL, 3));
        presetRadios[i]->Bind(wxEVT_RADIOBUTTON, &CCustomZoomDlg::OnPreset, this);
    }
    // Created without wxRB_GROUP after the presets, so it joins their radio group.
    noneRadio = new wxRadioButton(box, wxID_ANY, wxString());
    noneRadio->Hide();
    fitRadio->Bind(wxEVT_RADIOBUTTON, &CCustomZoomDlg::OnFit, this);

    auto* percentRow = new wxBoxSizer(wxHORIZONTAL);
    percentRow->Add(new wxStaticText(box, wxID_ANY, "&Percent:"), wxSizerFlags().CenterVertical());
    percentEdit = new wxTextCtrl(box, wxID_ANY, wxString::Format("%d", percent));
    percentEdit->SetName("percent");
    percentRow->Add(percentEdit, wxSizerFlags(1).CenterVertical().Border(wxLEFT, 6));
    percentSpin = new wxSpinButton(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    percentSpin->SetName("percentSpin");
    percentSpin->SetRange(kMinPercent, kMaxPercent);
    percentSpin->SetValue(percent);
    percentRow->Add(percentSpin, wxSizerFlags().CenterVertical());
    percentRow->Add(new wxStaticText(box, wxID_ANY, "%"), wxSizerFlags().CenterVertical().Border(wxLEFT, 3));
    group->Add(percentRow, wxSizerFlags().Expand().Border(wxALL, 3));

    // A spin step is a choice of a percentage, no longer of fit.
    BindSpinBuddy(percentEdit, percentSpin, [this]() { this->fitChosen = false; });
    // Skip lets any other text handler bound on the field still run after the radios are updated.
    percentEdit->Bind(wxEVT_TEXT, &CCustomZoomDlg::OnPercentText, this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(group, wxSizerFlags(1).Expand().Border(wxALL, 10));
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL & ~wxTOP, 10));
    SetSizerAndFit(top);
    CentreOnParent();

    // Sets the radios that match the starting values. Example: fit chosen with fitPercent equal to
    // percent checks Fit; percent 100 without fit checks the 100% radio; percent 75 checks only
    // the hidden radio.
    UpdateRadios();
    percentEdit->SetFocus();
    percentEdit->SelectAll();
}

bool CCustomZoomDlg::Run(wxWindow* parent, bool& fitChosen, int fitPercent, int& percent) {
    CCustomZoomDlg dialog(parent, fitChosen, fitPercent, percent);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    fitChosen = dialog.IsFitChosen();
    percent = dialog.GetPercent();
    return true;
}

bool CCustomZoomDlg::TransferDataFromWindow() {
    // Fit does not use the percentage, so a fit zoom outside 10 to 400 must not block it. A typed
    // percentage other than the fit one is a fixed zoom, even when "&Fit" was picked before.
    if (fitChosen && percentEdit->GetValue() == wxString::Format("%d", fitPercent)) {
        percent = fitPercent;
        return true;
    }
    // Example: with a fit zoom of 450 and Fit chosen, the text "450" is accepted as fit with
    // percent 450. Once Fit is no longer chosen, the same "450" is refused because it is above
    // 400.
    int value = 0;
    if (!ReadIntegerField(percentEdit, wxString(), kMinPercent, kMaxPercent, value))
        return false;
    percent = value;
    fitChosen = false;
    return true;
}

void CCustomZoomDlg::OnFit(wxCommandEvent&) {
    fitChosen = true;
    // Writing the fit percentage into the field is what lets UpdateRadios keep Fit checked.
    WritePercent(fitPercent);
}

void CCustomZoomDlg::OnPreset(wxCommandEvent& event) {
    fitChosen = false;
    for (int i = 0; i < kPresetCount; ++i)
        if (event.GetEventObject() == presetRadios[i])
            WritePercent(presetPercents[i]);
}

void CCustomZoomDlg::OnPercentText(wxCommandEvent& event) {
    UpdateRadios();
    event.Skip();
}

void CCustomZoomDlg::WritePercent(int value) {
    // SetValue also moves the spin; the radios are updated here as well because an unchanged text
    // may send no change event.
    percentEdit->SetValue(wxString::Format("%d", value));
    UpdateRadios();
}

// The match compares text, so "0100" or " 100" matches no preset and leaves only the hidden radio
// checked. Fit takes priority: with Fit chosen and a fit zoom of 100, Fit is checked rather than
// the 100% radio.
void CCustomZoomDlg::UpdateRadios() {
    const wxString text = percentEdit->GetValue();
    wxRadioButton* checked = noneRadio;
    if (fitChosen && text == wxString::Format("%d", fitPercent)) {
        checked = fitRadio;
    } else {
        for (int i = 0; i < kPresetCount; ++i)
            if (text == wxString::Format("%d", presetPercents[i]))
                checked = presetRadios[i];
    }
    // Checking one radio unchecks the others in the group. The check is skipped when the radio is
    // already checked.
    if (!checked->GetValue())
        checked->SetValue(true);
}
