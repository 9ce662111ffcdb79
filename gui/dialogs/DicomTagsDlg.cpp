#include "dialogs/DicomTagsDlg.h"

#include <algorithm>

#include <dcmtk/dcmdata/dcdatset.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include "dialogs/DicomTagsTable.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomTagRows.h"

namespace {

// Header colours: red text on a pale grey-blue.
const wxColour headerText(0xFF, 0x00, 0x00);
const wxColour headerBackground(0xDF, 0xDF, 0xE9);

} // namespace

CDicomTagsDlg::CDicomTagsDlg(DcmItem* dataset, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "DICOM Tags", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
    SetName("DicomTagsDlg");
    grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(760, 480)));
    grid->SetName("tags");
    table = new CDicomTagsTable(CDicomTagRows::Build(dataset));
    grid->SetTable(table, true, wxGrid::wxGridSelectRows);
    grid->EnableEditing(false);
    grid->EnableDragRowSize(false);
    grid->SetRowLabelSize(0);
    grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    grid->SetLabelTextColour(headerText);
    grid->SetLabelBackgroundColour(headerBackground);
    grid->SetDefaultCellTextColour(*wxBLACK);
    grid->SetDefaultCellBackgroundColour(*wxWHITE);
    grid->SetGridLineColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVEBORDER));
    grid->SetDefaultCellOverflow(false);
    // Tab leaves the grid for the buttons instead of walking its cells.
    grid->SetTabBehaviour(wxGrid::Tab_Leave);

    search = new wxSearchCtrl(this, wxID_ANY);
    search->SetName("search");
    search->SetDescriptiveText("Search tag, description or value");
    search->ShowCancelButton(true);
    search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ApplyFilter(); });
    search->Bind(wxEVT_SEARCH_CANCEL, [this](wxCommandEvent&) { search->Clear(); });

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(search, wxSizerFlags().Expand().Border(wxALL & ~wxBOTTOM, 10));
    top->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, 10));
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL & ~wxTOP, 10));
    SetSizerAndFit(top);
    CentreOnParent();
    LayoutColumns();
    // Nothing in the grid can be edited, so Enter does what it does elsewhere in a dialog: OK.
    grid->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
            !event.HasAnyModifiers()) {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(this);
            ProcessWindowEvent(ok);
            return;
        }
        event.Skip();
    });
    grid->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayoutColumns();
        event.Skip();
    });
    grid->SetFocus();
}

bool CDicomTagsDlg::Run(wxWindow* parent, CDCMImageObject& image) {
    CDicomTagsDlg dialog(image.GetDataset(), parent);
    return dialog.ShowModal() == wxID_OK;
}

void CDicomTagsDlg::ApplyFilter() {
    const int before = table->GetNumberRows();
    table->SetFilter(search->GetValue().ToStdWstring());
    const int after = table->GetNumberRows();
    grid->BeginBatch();
    if (before > 0) {
        wxGridTableMessage removed(table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, before);
        grid->ProcessTableMessage(removed);
    }
    if (after > 0) {
        wxGridTableMessage added(table, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, after);
        grid->ProcessTableMessage(added);
    }
    grid->EndBatch();
    grid->ForceRefresh();
}

void CDicomTagsDlg::LayoutColumns() {
    const int width = grid->GetClientSize().x - grid->GetRowLabelSize();
    if (width <= 0)
        return;
    const int tag = width / 8;
    const int description = width / 4;
    const int vr = width / 16;
    grid->SetColSize(0, tag);
    grid->SetColSize(1, description);
    grid->SetColSize(2, vr);
    grid->SetColSize(3, std::max(width - tag - description - vr, grid->GetColMinimalAcceptableWidth()));
}
