/*
 * Shows one option page with a single colour picker for the overlay text. The colour given to
 * AddColorRow is the default until OnInitDialog loads the saved colour. OnOK writes the colour and
 * asks the document, when there is one, to repaint. A picker change marks the page modified.
 */
#include "dialogs/OverlayPage.h"

#include <wx/clrpicker.h>
#include <wx/sizer.h>

#include "app/VLSetting.h"
#include "dialogs/ColorChoice.h"
#include "document/VelmoraDoc.h"

COverlayPage::COverlayPage(wxWindow* parent, CVelmoraDoc* doc)
    : COptionPage(parent, "Overlay"), document(doc) {
    auto* grid = new wxFlexGridSizer(2, wxSize(5, 0));
    color = AddColorRow(this, grid, "Color:", "overlay_color", 0xFFFFFF);
    GetContentSizer()->Add(grid, 0, wxALL, 5);
    color->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { SetModified(); });
}

void COverlayPage::OnInitDialog() {
    if (const auto settings = GetSettings())
        color->SetColour(ToWxColour(settings->GetOverlayColor()));
}

void COverlayPage::OnOK() {
    if (const auto settings = GetSettings())
        settings->SetOverlayColor(FromWxColour(color->GetColour()));
    if (document)
        document->NotifyAll(NOTIFY_ANNOTATION_EDIT);
}
