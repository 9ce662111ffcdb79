/*
 * An option page that edits the animation settings: a choice of five sources, two check boxes and
 * a frames-per-second field. OnInitDialog loads the stored values into the controls, and any
 * change to a control marks the page modified. CheckValues refuses a rate that is not an integer
 * before OnOK writes the controls back into a copy of the stored settings. With no settings object
 * the page shows default values and OnOK saves nothing.
 */
#include "dialogs/AnimationPage.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/VLSetting.h"
#include "dialogs/DialogFields.h"

CAnimationPage::CAnimationPage(wxWindow* parent) : COptionPage(parent, "Animation Option") {
    wxSizer* sizer = GetContentSizer();
    auto* grid = new wxFlexGridSizer(2, wxSize(5, 5));
    grid->Add(new wxStaticText(this, wxID_ANY, "Select source:"), 0, wxALIGN_CENTER_VERTICAL);
    // An entry's position in this list is the value stored as the animation target, both when
    // loading and when saving.
    const wxString scopes[] = {"Current image", "Current series", "Current study", "Current patient",
                               "All patients"};
    source = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(scopes), scopes);
    source->SetName("anim_source");
    grid->Add(source, 0, wxEXPAND);
    sizer->Add(grid, 0, wxALL, 5);

    allFrames = new wxCheckBox(this, wxID_ANY, "Show each DICOM frame");
    allFrames->SetName("anim_all_frames");
    sizer->Add(allFrames, 0, wxALL, 5);
    loop = new wxCheckBox(this, wxID_ANY, "Loop");
    loop->SetName("anim_loop");
    sizer->Add(loop, 0, wxALL, 5);

    auto* speed = new wxBoxSizer(wxHORIZONTAL);
    speed->Add(new wxStaticText(this, wxID_ANY, "Frame per second:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
               5);
    framesPerSecond = new wxTextCtrl(this, wxID_ANY);
    framesPerSecond->SetName("anim_fps");
    speed->Add(framesPerSecond, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(speed, 0, wxALL, 5);

    // Each control marks the page modified; the rate field goes through its own handler, which
    // also replaces a typed 0.
    source->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetModified(); });
    allFrames->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetModified(); });
    loop->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetModified(); });
    framesPerSecond->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFramesPerSecondChanged(); });
}

void CAnimationPage::OnInitDialog() {
    const auto settings = GetSettings();
    const CAnimationSettings animation = settings ? settings->GetAnimation() : CAnimationSettings();
    // A stored target outside the five entries leaves the choice unselected. OnOK then keeps that
    // stored target, because the selection is wxNOT_FOUND.
    if (animation.target >= 0 && animation.target < static_cast<int>(source->GetCount()))
        source->SetSelection(animation.target);
    allFrames->SetValue(animation.allFrames);
    loop->SetValue(animation.loop);
    // ChangeValue sends no change event; a stored 0 is still shown as 1.
    framesPerSecond->ChangeValue(
        wxString::Format("%d", animation.framesPerSecond == 0 ? 1 : animation.framesPerSecond));
}

void CAnimationPage::OnFramesPerSecondChanged() {
    SetModified();
    int value = 0;
    // A rate of 0 would stop the timer; it becomes 1 as soon as it is typed.
    if (ParseInteger(framesPerSecond->GetValue(), value) && value == 0) {
        // ChangeValue sends no text event, so this handler is not entered again. The caret is
        // moved to the end so that typing carries on after the 1.
        framesPerSecond->ChangeValue("1");
        framesPerSecond->SetInsertionPointEnd();
    }
}

bool CAnimationPage::CheckValues() {
    int value = 0;
    // This only checks that the text is an integer; there is no range check, and the parsed value
    // is thrown away because OnOK parses the field again.
    return ReadIntegerField(framesPerSecond, wxString(), value);
}

void CAnimationPage::OnOK() {
    const auto settings = GetSettings();
    if (!settings)
        return;
    // The page starts from a copy of the stored settings, so animation fields that this page does
    // not show keep their values.
    CAnimationSettings animation = settings->GetAnimation();
    if (source->GetSelection() != wxNOT_FOUND)
        animation.target = source->GetSelection();
    animation.allFrames = allFrames->GetValue();
    animation.loop = loop->GetValue();
    // The stored rate is the starting value, so a rate that fails to parse leaves the saved rate
    // unchanged.
    int value = animation.framesPerSecond;
    if (ParseInteger(framesPerSecond->GetValue(), value))
        animation.framesPerSecond = value;
    settings->SetAnimation(animation);
}
