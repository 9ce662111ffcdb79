#include "dialogs/GeneralOptionPage.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "app/VLSetting.h"

CGeneralOptionPage::CGeneralOptionPage(wxWindow* parent) : COptionPage(parent, "General") {
    wxSizer* sizer = GetContentSizer();
    showSplash = new wxCheckBox(this, wxID_ANY, "Show splash at startup");
    showSplash->SetName("show_splash");
    sizer->Add(showSplash, 0, wxALL, 5);
    showMaximized = new wxCheckBox(this, wxID_ANY, "Show Maximized");
    showMaximized->SetName("show_maximized");
    sizer->Add(showMaximized, 0, wxALL, 5);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "File associations");
    dcm = new wxCheckBox(group->GetStaticBox(), wxID_ANY, ".dcm");
    dcm->SetName("assoc_dcm");
    group->Add(dcm, 0, wxALL, 5);
    dcm30 = new wxCheckBox(group->GetStaticBox(), wxID_ANY, ".dcm30");
    dcm30->SetName("assoc_dcm30");
    group->Add(dcm30, 0, wxALL, 5);
    sizer->Add(group, 0, wxEXPAND | wxALL, 5);

    showSplash->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetModified(); });
    showMaximized->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetModified(); });
    dcm->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAssociationClicked(dcm, dcm30); });
    dcm30->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAssociationClicked(dcm30, dcm); });
}

void CGeneralOptionPage::OnInitDialog() {
    if (const auto settings = GetSettings()) {
        showSplash->SetValue(settings->IsShowSplash());
        showMaximized->SetValue(settings->IsShowMaximized());
    }
    dcm->SetValue(associations.IsDefaultViewer(L".dcm"));
    dcm30->SetValue(associations.IsDefaultViewer(L".dcm30"));
}

void CGeneralOptionPage::OnAssociationClicked(wxCheckBox* clicked, wxCheckBox* other) {
    // Both extensions share one file type on this desktop, so one cannot be bound without the
    // other; the boxes move together rather than let the second one silently undo the first.
    other->SetValue(clicked->GetValue());
    associationsTouched = true;
    SetModified();
}

void CGeneralOptionPage::OnOK() {
    if (const auto settings = GetSettings()) {
        settings->SetShowSplash(showSplash->GetValue());
        settings->SetShowMaximized(showMaximized->GetValue());
    }
    // Boxes the user left alone are not applied: an unchecked box may only mean that another
    // program is the user's choice for the type, and that choice is not ours to change.
    if (!associationsTouched)
        return;
    // The boxes move together: both extensions share the DICOM type.
    if (dcm->GetValue() || dcm30->GetValue()) {
        associations.MakeDefaultViewer();
    } else {
        associations.UnbindExtension(L".dcm", false);
        associations.UnbindExtension(L".dcm30", true); // tell the desktop once, after both
    }
    if (!dcm->GetValue() && !dcm30->GetValue())
        if (const auto settings = GetSettings())
            settings->SetShowDefaultViewerPrompt(true);
}
