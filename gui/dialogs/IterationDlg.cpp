/*
 * Builds a small dialog with one text field for a repeat count. Run creates it on the stack, shows
 * it modally and copies the count back only when the dialog closes with OK. When OK is pressed,
 * wxWidgets calls TransferDataFromWindow; a refused entry keeps the dialog open and leaves the
 * stored count unchanged.
 */
#include "dialogs/IterationDlg.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/DialogFields.h"

CIterationDlg::CIterationDlg(wxWindow* parent, const wxString& title, int iterations)
    : wxDialog(parent, wxID_ANY, title), iterations(iterations) {
    SetName("IterationDlg");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Iteration:"), wxSizerFlags().CenterVertical());
    iterationEdit = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", iterations));
    iterationEdit->SetName("iteration");
    row->Add(iterationEdit, wxSizerFlags(1).CenterVertical().Border(wxLEFT, 8));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, wxSizerFlags().Expand().Border(wxALL, 10));
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL & ~wxTOP, 10));
    SetSizerAndFit(top);
    // Wide enough for the caption.
    SetMinSize(wxSize(std::max(GetSize().x, FromDIP(260)), GetSize().y));
    // SetMinSize alone does not resize the window, so the dialog is fitted again to apply the new
    // minimum.
    Fit();
    CentreOnParent();
    iterationEdit->SetFocus();
    // With the whole number selected, typing replaces it instead of adding to it.
    iterationEdit->SelectAll();
}

bool CIterationDlg::Run(wxWindow* parent, const std::wstring& title, int& iterations) {
    CIterationDlg dialog(parent, title, iterations);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    iterations = dialog.GetIterations();
    return true;
}

bool CIterationDlg::TransferDataFromWindow() {
    int value = 0;
    if (!ReadIntegerField(iterationEdit, wxString(), kMinIterations, kMaxIterations, value))
        return false;
    // The member changes only after ReadIntegerField accepts a value between kMinIterations and
    // kMaxIterations, so GetIterations never returns a refused entry.
    iterations = value;
    return true;
}
