#pragma once

#include "dialogs/OptionPage.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

// "Animation Option": what an animation steps through, whether every frame is shown, looping and
// the speed in frames per second.
class CAnimationPage : public COptionPage {
public:
    explicit CAnimationPage(wxWindow* parent);

    // Refuses a frame rate that is not an integer.
    bool CheckValues() override;
    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    void OnFramesPerSecondChanged();

    wxChoice* source = nullptr;
    wxCheckBox* allFrames = nullptr;
    wxCheckBox* loop = nullptr;
    wxTextCtrl* framesPerSecond = nullptr;
};
