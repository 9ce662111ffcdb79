#pragma once

#include "dialogs/OptionPage.h"

class CVelmoraDoc;
class wxColourPickerCtrl;

// "Measure and Annotate": the colours measurements are drawn in. On OK the document the dialog was
// opened from (if any) tells its views to repaint.
class CMeasurePage : public COptionPage {
public:
    CMeasurePage(wxWindow* parent, CVelmoraDoc* document);

    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    CVelmoraDoc* document;
    wxColourPickerCtrl* lineColor = nullptr;
    wxColourPickerCtrl* handleColor = nullptr;
    wxColourPickerCtrl* textColor = nullptr;
};
