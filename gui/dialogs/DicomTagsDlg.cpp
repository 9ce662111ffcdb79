/*
 * Shows a modal, read-only list of a data set's elements, built once by CDicomTagRows::Build and
 * served to the grid through a CDicomTagsTable that the grid owns. Each edit of the search text
 * re-filters the table; ApplyFilter then tells the grid that all old rows went away and the new
 * count arrived. The tag, description and VR columns are measured once when the dialog opens. The
 * value column is refitted at every grid resize. The dialog size is written to the settings store
 * on destruction and restored on construction when it looks plausible.
 */
#include "dialogs/DicomTagsDlg.h"

#include <algorithm>
#include <set>

#include <dcmtk/dcmdata/dcdatset.h>
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>

#include "app/SettingsStore.h"
#include "app/VLSetting.h"
#include "dialogs/DicomTagsTable.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomTagRows.h"

namespace {

// Header colours: red text on a pale grey-blue.
const wxColour headerText(0xFF, 0x00, 0x00);
const wxColour headerBackground(0xDF, 0xDF, 0xE9);

// The size the dialog had when it was last closed, in the settings.
const wchar_t* const kWidthKey = L"tags_dlg_width";
const wchar_t* const kHeightKey = L"tags_dlg_height";

// Null when there is no settings object; the size is then neither restored nor saved.
ISettingsStore* Store() {
    const auto settings = GetSettings();
    return settings ? settings->GetStore().get() : nullptr;
}

} // namespace

CDicomTagsDlg::CDicomTagsDlg(DcmItem* dataset, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "DICOM Tags", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
    SetName("DicomTagsDlg");
    // The grid's starting size, which SetSizerAndFit uses to size the dialog when nothing is
    // remembered.
    grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(760, 480)));
    grid->SetName("tags");
    table = new CDicomTagsTable(CDicomTagRows::Build(dataset));
    // With true the grid takes ownership of the table and deletes it; wxGridSelectRows makes
    // clicks select whole rows.
    grid->SetTable(table, true, wxGrid::wxGridSelectRows);
    grid->EnableEditing(false);
    grid->EnableDragRowSize(false);
    // Row labels are hidden, so LayoutColumns subtracts a zero label width.
    grid->SetRowLabelSize(0);
    grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    grid->SetLabelTextColour(headerText);
    grid->SetLabelBackgroundColour(headerBackground);
    grid->SetDefaultCellTextColour(*wxBLACK);
    grid->SetDefaultCellBackgroundColour(*wxWHITE);
    grid->SetGridLineColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVEBORDER));
    // Long values are clipped to their cell instead of spilling into empty neighbours.
    grid->SetDefaultCellOverflow(false);
    // Tab leaves the grid for the buttons instead of walking its cells.
    grid->SetTabBehaviour(wxGrid::Tab_Leave);

    search = new wxSearchCtrl(this, wxID_ANY);
    search->SetName("search");
    search->SetDescriptiveText("Search tag, description or value");
    search->ShowCancelButton(true);
    // Every keystroke re-filters the full row list.
    search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ApplyFilter(); });
    // Clear raises wxEVT_TEXT, so the handler above restores all rows.
    search->Bind(wxEVT_SEARCH_CANCEL, [this](wxCommandEvent&) { search->Clear(); });
    noMatch = new wxStaticText(this, wxID_ANY, "No element matches");
    noMatch->SetName("noMatch");
    noMatch->Hide();

    // Nothing here changes anything: one button closes it, as do Enter and Escape.
    auto* buttons = new wxStdDialogButtonSizer();
    auto* close = new wxButton(this, wxID_CLOSE);
    buttons->AddButton(close);
    buttons->Realize();
    close->SetDefault();
    // Enter and Escape both map to the Close button, which ends ShowModal.
    SetAffirmativeId(wxID_CLOSE);
    SetEscapeId(wxID_CLOSE);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(search, wxSizerFlags().Expand().Border(wxALL & ~wxBOTTOM, 10));
    top->Add(noMatch, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 10));
    top->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, 10));
    top->Add(buttons, wxSizerFlags().Expand().Border(wxALL & ~wxTOP, 10));
    SetSizerAndFit(top);
    if (ISettingsStore* store = Store()) {
        // A missing entry reads as 0, which fails the check below, so the fitted size stays.
        const wxSize remembered(store->ReadInt(kWidthKey, 0), store->ReadInt(kHeightKey, 0));
        const wxSize least = GetMinSize().IsFullySpecified() ? GetMinSize() : GetBestSize();
        // Accepted when at least half the least size each way and under 20000; e.g. with a least
        // size of 800 x 560, a remembered width of 300 is refused.
        if (remembered.x >= least.x / 2 && remembered.y >= least.y / 2 && remembered.x < 20000 &&
            remembered.y < 20000)
            SetSize(remembered);
    }
    // Centred after the size is chosen, so a restored size is centred too.
    CentreOnParent();
    // The three measured columns must be set before LayoutColumns gives the value column what
    // remains.
    SizeColumnsToContent();
    LayoutColumns();
    // Nothing in the grid can be edited, so Enter does what it does elsewhere in a dialog: close it.
    grid->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Enter with a modifier held falls through to the grid's own handling.
        if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
            !event.HasAnyModifiers()) {
            // Goes the same way as a click on Close.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_CLOSE);
            ok.SetEventObject(this);
            ProcessWindowEvent(ok);
            return;
        }
        event.Skip();
    });
    grid->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayoutColumns();
        // Skipped so the grid still does its own resize work.
        event.Skip();
    });
    grid->SetFocus();
}

CDicomTagsDlg::~CDicomTagsDlg() {
    if (ISettingsStore* store = Store()) {
        // The whole window size, the same measure SetSize takes when it is restored.
        const wxSize size = GetSize();
        store->WriteInt(kWidthKey, size.x);
        store->WriteInt(kHeightKey, size.y);
    }
}

bool CDicomTagsDlg::Run(wxWindow* parent, CDCMImageObject& image) {
    CDicomTagsDlg dialog(image.GetDataset(), parent);
    dialog.ShowModal();
    return true;
}

void CDicomTagsDlg::ApplyFilter() {
    // Taken before SetFilter, while the grid still believes in the old count.
    const int before = table->GetNumberRows();
    table->SetFilter(search->GetValue().ToStdWstring());
    const int after = table->GetNumberRows();
    // The batch keeps the grid from repainting between the deletion and the append.
    grid->BeginBatch();
    if (before > 0) {
        // The grid knows only row counts, so it is told that every old row went and the new count
        // came; a zero count sends no message.
        wxGridTableMessage removed(table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, before);
        grid->ProcessTableMessage(removed);
    }
    if (after > 0) {
        wxGridTableMessage added(table, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, after);
        grid->ProcessTableMessage(added);
    }
    grid->EndBatch();
    grid->ForceRefresh();
    // The message appears only for a non-empty search with no hits; an empty data set with no
    // search shows nothing.
    const bool none = after == 0 && !search->GetValue().empty();
    if (noMatch->IsShown() != none) {
        noMatch->Show(none);
        // Layout only when visibility flips, to make or reclaim the label's room.
        Layout();
    }
}

void CDicomTagsDlg::SizeColumnsToContent() {
    const wxFont cellFont = grid->GetDefaultCellFont();
    const wxFont labelFont = grid->GetLabelFont();
    auto textWidth = [this](const wxString& text, const wxFont& font) {
        int width = 0, height = 0;
        grid->GetTextExtent(text, &width, &height, nullptr, nullptr, &font);
        return width;
    };
    const int padding = FromDIP(12);
    // The header in its own font; a column is never narrower than its header.
    int widths[3] = {0, 0, 0};
    // Header widths are the floor for each column.
    for (int col = 0; col < 3; ++col)
        widths[col] = textWidth(table->GetColLabelValue(col), labelFont) + padding;
    // Each distinct text measured once: thousands of rows repeat a few tags and descriptions.
    std::set<wxString> seen[3];
    for (int row = 0; row < table->GetNumberRows(); ++row)
        for (int col = 0; col < 3; ++col) {
            // Column 0 includes the depth indentation, so nested tags are measured with their
            // leading spaces.
            const wxString text = table->GetValue(row, col);
            if (seen[col].insert(text).second)
                widths[col] = std::max(widths[col], textWidth(text, cellFont) + padding);
        }
    const int width = grid->GetClientSize().x;
    grid->SetColSize(0, widths[0]);
    // The description is capped at half the client width, but never below the tag column; e.g.
    // client 760, tag 120, description 500 gives min(500, max(380, 120)) = 380.
    grid->SetColSize(1, std::min(widths[1], std::max(width / 2, widths[0])));
    grid->SetColSize(2, widths[2]);
}

void CDicomTagsDlg::LayoutColumns() {
    const int width = grid->GetClientSize().x - grid->GetRowLabelSize();
    // Before the grid is laid out its width can be zero; nothing is changed then.
    if (width <= 0)
        return;
    const int used = grid->GetColSize(0) + grid->GetColSize(1) + grid->GetColSize(2);
    // The value column takes what the other three leave, but at least 200 DIP even when they
    // already fill the grid.
    grid->SetColSize(3, std::max(width - used, FromDIP(200)));
}
