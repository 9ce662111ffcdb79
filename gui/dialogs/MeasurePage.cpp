/*
 * Shows one option page with three colour pickers for the line, handle and text colours of
 * annotations. The constructor fills them with the values of a default-constructed
 * CAnnotationColors. OnInitDialog replaces those with the saved colours the first time the page is
 * shown. OnOK writes all three back as one set and asks the document, when there is one, to
 * repaint its annotations. Any change made in a picker marks the page modified.
 */
#include "dialogs/MeasurePage.h"

#include <wx/clrpicker.h>
#include <wx/sizer.h>

#include "app/VLSetting.h"
#include "dialogs/ColorChoice.h"
#include "document/VelmoraDoc.h"

CMeasurePage::CMeasurePage(wxWindow* parent, CVelmoraDoc* doc)
    : COptionPage(parent, "Measure and Annotate"), document(doc) {
    auto* grid = new wxFlexGridSizer(2, wxSize(5, 0));
    const CAnnotationColors defaults;
    lineColor = AddColorRow(this, grid, "Color:", "annot_color", defaults.lineColor);
    handleColor = AddColorRow(this, grid, "Handles color:", "annot_handle_color", defaults.handleColor);
    textColor = AddColorRow(this, grid, "Text color:", "annot_text_color", defaults.textColor);
    GetContentSizer()->Add(grid, 0, wxALL, 5);
    for (auto* picker : {lineColor, handleColor, textColor})
        picker->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { SetModified(); });
}

void CMeasurePage::OnInitDialog() {
    const auto settings = GetSettings();
    // Without settings the pickers keep the default colours from the constructor.
    if (!settings)
        return;
    const CAnnotationColors colors = settings->GetAnnotationColors();
    lineColor->SetColour(ToWxColour(colors.lineColor));
    handleColor->SetColour(ToWxColour(colors.handleColor));
    textColor->SetColour(ToWxColour(colors.textColor));
}

void CMeasurePage::OnOK() {
    if (const auto settings = GetSettings()) {
        // All three fields are filled from the pickers, so nothing from the previously stored set
        // survives.
        CAnnotationColors colors;
        colors.lineColor = FromWxColour(lineColor->GetColour());
        colors.handleColor = FromWxColour(handleColor->GetColour());
        colors.textColor = FromWxColour(textColor->GetColour());
        settings->SetAnnotationColors(colors);
    }
    // The document is told to repaint even when no settings were available.
    if (document)
        document->NotifyAll(NOTIFY_ANNOTATION_EDIT);
}
