/*
 * Builds both windowing dialogs from one class: withName adds the preset-name row and changes the
 * title and window name. Each number gets a text field with a spin button beside it, linked by
 * BindSpinBuddy. On OK the dialog's own handling calls TransferDataFromWindow, which copies the
 * fields into center, width and name. The Run helpers copy those values out to the caller only
 * after OK.
 */
#include "dialogs/WindowingDlg.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/DialogFields.h"
#include "dialogs/SpinBuddy.h"

namespace {

// One "label  [edit][spin]" row of the grid.
wxTextCtrl* AddNumberRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                         const wxString& editName, double value, int minimum, int maximum,
                         wxSpinButton*& spin) {
    // The grid has two columns, so each row adds a label cell and then one cell holding the field
    // and its spin.
    grid->Add(new wxStaticText(parent, wxID_ANY, label), wxSizerFlags().CenterVertical());
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* edit = new wxTextCtrl(parent, wxID_ANY, FormatDecimal(value));
    edit->SetName(editName);
    row->Add(edit, wxSizerFlags(1).CenterVertical());
    spin = new wxSpinButton(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin->SetName(editName + "Spin");
    spin->SetRange(minimum, maximum);
    row->Add(spin, wxSizerFlags().CenterVertical());
    grid->Add(row, wxSizerFlags(1).Expand());
    BindSpinBuddy(edit, spin);
    return edit;
}

} // namespace

CWindowingDlg::CWindowingDlg(wxWindow* parent, bool withName, double center, double width,
                             const wxString& name)
    : wxDialog(parent, wxID_ANY, withName ? "Save custom preset" : "Edit Windowing"), center(center),
      width(width), name(name.ToStdWstring()) {
    SetName(withName ? "SavePresetDlg" : "EditWindowingDlg");
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1, 1);
    if (withName) {
        grid->Add(new wxStaticText(this, wxID_ANY, "Preset name:"), wxSizerFlags().CenterVertical());
        nameEdit = new wxTextCtrl(this, wxID_ANY, name, wxDefaultPosition, wxSize(FromDIP(160), -1));
        nameEdit->SetName("name");
        grid->Add(nameEdit, wxSizerFlags(1).Expand());
    }
    levelEdit = AddNumberRow(this, grid, "Window Level:", "level", center, kMinLevel, kMaxLevel, levelSpin);
    widthEdit = AddNumberRow(this, grid, "Window Width:", "width", width, kMinWidth, kMaxWidth, widthSpin);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, 10));
    // Leaving out the top border keeps the gap between the grid and the buttons at the grid's 10
    // pixels instead of 20.
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL & ~wxTOP, 10));
    SetSizerAndFit(top);
    CentreOnParent();
    (nameEdit ? nameEdit : levelEdit)->SetFocus();
}

bool CWindowingDlg::RunEditWindowing(wxWindow* parent, double& center, double& width) {
    CWindowingDlg dialog(parent, false, center, width);
    // On cancel the caller's center and width stay as they were passed in.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    center = dialog.GetCenter();
    width = dialog.GetWidth();
    return true;
}

bool CWindowingDlg::RunSavePreset(wxWindow* parent, std::wstring& name, double& center, double& width) {
    CWindowingDlg dialog(parent, true, center, width, name);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    name = dialog.GetPresetName();
    center = dialog.GetCenter();
    width = dialog.GetWidth();
    return true;
}

bool CWindowingDlg::TransferDataFromWindow() {
    double level = 0;
    double span = 0;
    // Both numbers are read into locals first, so a failed read leaves center, width and name
    // unchanged. If the level fails, the width is not read.
    if (!ReadDecimalField(levelEdit, wxString(), level) || !ReadDecimalField(widthEdit, wxString(), span))
        return false;
    center = level;
    width = span;
    if (nameEdit)
        name = nameEdit->GetValue().ToStdWstring();
    return true;
}
