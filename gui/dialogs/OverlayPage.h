#pragma once

#include "dialogs/OptionPage.h"

class CVelmoraDoc;
class wxColourPickerCtrl;

// "Overlay": the colour of the text written over the image. On OK the document the dialog was
// opened from (if any) tells its views to repaint.
class COverlayPage : public COptionPage {
public:
    COverlayPage(wxWindow* parent, CVelmoraDoc* document);

    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    CVelmoraDoc* document;
    wxColourPickerCtrl* color = nullptr;
};
