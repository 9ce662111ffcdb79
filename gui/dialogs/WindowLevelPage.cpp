/*
 * Edits the window-level presets as rows of a three-column list. OnInitDialog fills the rows from
 * the settings' presets. Add and Change get their values from the dialog service's SavePreset,
 * Remove deletes the selected row, and each edit calls SetModified. Numbers live in the list only
 * as text, written by FormatNumber and read by ReadNumber, and OnOK rebuilds the settings' presets
 * from that text.
 */
#include "dialogs/WindowLevelPage.h"

#include <clocale>
#include <cstdlib>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "document/DialogService.h"
#include "util/MessageService.h"

namespace {
// "%0.2f" with a decimal point whatever the user's locale, so the text reads back below.
wxString FormatNumber(double value) {
    // Two decimals are kept, so a level of 40.126 is shown as 40.13, and OnOK stores 40.13 back.
    return wxString::FromCDouble(value, 2);
}

// Decimal text read the way the C library does: the longest number at the start, 0 without one.
double ReadNumber(const wxString& text) {
    const std::string bytes = text.ToStdString(wxConvUTF8);
    // A separate C numeric locale keeps the point as the separator even when the process locale
    // uses a comma. If that locale cannot be made, strtod reads with the current locale instead.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (!c)
        return std::strtod(bytes.c_str(), nullptr);
    const double value = strtod_l(bytes.c_str(), nullptr, c);
    freelocale(c);
    return value;
}
} // namespace

CWindowLevelPage::CWindowLevelPage(wxWindow* parent) : COptionPage(parent, "Window level presets") {
    wxSizer* sizer = GetContentSizer();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const struct {
        const char* label;
        const char* name;
        void (CWindowLevelPage::*handler)();
    } actions[] = {{"&Add", "preset_add", &CWindowLevelPage::OnAdd},
                   {"&Remove", "preset_remove", &CWindowLevelPage::OnRemove},
                   {"&Change", "preset_change", &CWindowLevelPage::OnChange}};
    for (const auto& action : actions) {
        auto* button = new wxButton(this, wxID_ANY, action.label);
        button->SetName(action.name);
        const auto handler = action.handler;
        button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
        buttons->Add(button, 0, wxRIGHT, 5);
    }
    sizer->Add(buttons, 0, wxALL, 5);

    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(320, 200)),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    list->SetName("presets_list");
    list->AppendColumn("Name");
    list->AppendColumn("Level");
    list->AppendColumn("Width");
    sizer->Add(list, 1, wxEXPAND | wxALL, 5);
    SizeColumns();
    // The columns are resized on every size change; Skip lets the list do its own sizing as well.
    list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        SizeColumns();
        event.Skip();
    });
}

void CWindowLevelPage::SizeColumns() {
    // Name takes half of the list's width, level and width a quarter each.
    const int width = list->GetClientSize().x;
    // Before the list is laid out, its client width can be 0, and the columns are then left alone.
    // For a width of 320 the columns get 160, 80 and 80.
    if (width <= 0)
        return;
    list->SetColumnWidth(0, width / 2);
    list->SetColumnWidth(1, width / 4);
    list->SetColumnWidth(2, width / 4);
}

void CWindowLevelPage::OnInitDialog() {
    // Clearing first keeps a second initialisation from duplicating rows; with no settings the
    // list stays empty.
    list->DeleteAllItems();
    const auto settings = GetSettings();
    if (!settings)
        return;
    const CWindowLevelPresets& presets = settings->GetPresets();
    for (size_t i = 0; i < presets.GetPresetCount(); ++i) {
        const CWindowLevelPreset preset = presets.GetPreset(i);
        SetRow(list->InsertItem(list->GetItemCount(), wxString()), preset.name, preset.center, preset.width);
    }
}

void CWindowLevelPage::SetRow(long row, const std::wstring& name, double center, double width) {
    list->SetItem(row, 0, wxString(name));
    list->SetItem(row, 1, FormatNumber(center));
    list->SetItem(row, 2, FormatNumber(width));
}

long CWindowLevelPage::SelectedRow() const {
    // Searching from -1 returns the first selected row, or -1 when none is selected, which the
    // handlers below test.
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CWindowLevelPage::OnAdd() {
    std::wstring name;
    // The dialog opens with an empty name and a level and width of zero; on cancel nothing is
    // added.
    double center = 0, width = 0;
    if (!GetDialogService().SavePreset(name, center, width))
        return;
    SetRow(list->InsertItem(list->GetItemCount(), wxString()), name, center, width);
    SetModified();
}

void CWindowLevelPage::OnRemove() {
    const long row = SelectedRow();
    if (row < 0) {
        GetMessageService().ShowMessage(L"No selected item");
        return;
    }
    list->DeleteItem(row);
    SetModified();
}

void CWindowLevelPage::OnChange() {
    const long row = SelectedRow();
    if (row < 0) {
        GetMessageService().ShowMessage(L"No selected item");
        return;
    }
    std::wstring name = list->GetItemText(row, 0).ToStdWstring();
    // The row's text is read back so the dialog opens with the row's current values.
    double center = ReadNumber(list->GetItemText(row, 1));
    double width = ReadNumber(list->GetItemText(row, 2));
    if (!GetDialogService().SavePreset(name, center, width))
        return;
    SetRow(row, name, center, width);
    SetModified();
}

void CWindowLevelPage::OnOK() {
    const auto settings = GetSettings();
    if (!settings)
        return;
    CWindowLevelPresets& presets = settings->GetPresets();
    // The stored list is cleared and refilled in row order, so removed rows disappear and the
    // list's order becomes the presets' order.
    presets.ClearPresets();
    for (long row = 0; row < list->GetItemCount(); ++row)
        presets.AddPreset(list->GetItemText(row, 0).ToStdWstring(), ReadNumber(list->GetItemText(row, 1)),
                          ReadNumber(list->GetItemText(row, 2)));
}
