/*
 * Checks that the DICOM tags dialog turns a DCMTK data set into a read-only four-column grid whose
 * rows match what CDicomTagRows::Build produces for the same data set. The tests also cover the
 * search field, which narrows the grid and shows a no-match label, and the column sizing and
 * colours. Further tests cover the single Close button, the dialog size carried from one instance
 * to the next through the settings store, a data set with thousands of sequence items, and a null
 * data set closed with Enter while modal.
 */
#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>

#include "DialogTestSupport.h"
#include "dialogs/DicomTagsDlg.h"
#include "dialogs/DicomTagsTable.h"
#include "model/DicomTagRows.h"

namespace {

// Background expected in the description column of group header rows; every other row is expected
// to be white.
const wxColour grey(0x80, 0x80, 0x80);

// Every row of the grid as the rows built from the data set say it should read.
void ExpectGridShowsRows(wxGrid* grid, const std::vector<CDicomTagRows::Row>& rows) {
    ASSERT_EQ(grid->GetNumberRows(), static_cast<int>(rows.size()));
    ASSERT_EQ(grid->GetNumberCols(), 4);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        // The tag cell is indented by three spaces per nesting level, so an element at depth 2
        // starts with six spaces.
        EXPECT_EQ(grid->GetCellValue(r, 0), wxString(std::wstring(3 * rows[i].depth, L' ') + rows[i].tag))
            << "row " << i;
        EXPECT_EQ(grid->GetCellValue(r, 1), rows[i].description) << "row " << i;
        EXPECT_EQ(grid->GetCellValue(r, 2), rows[i].vr) << "row " << i;
        EXPECT_EQ(grid->GetCellValue(r, 3), rows[i].value) << "row " << i;
        EXPECT_EQ(grid->GetCellBackgroundColour(r, 1), rows[i].groupRow ? grey : *wxWHITE) << "row " << i;
        EXPECT_EQ(grid->GetCellTextColour(r, 1), *wxBLACK) << "row " << i;
        // Either condition proves the user cannot edit the value cell.
        EXPECT_TRUE(grid->IsReadOnly(r, 3) || !grid->IsEditable()) << "row " << i;
    }
}

} // namespace

TEST(DicomTagsDlg, ShowsGroupRowsSequencesAndValues) {
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_Modality, "MR");
    DcmItem* item = nullptr;
    // Position 0 makes the sequence's first item, which gets one nested element below.
    ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, 0).good());
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3");
    dataset.putAndInsertString(DCM_PatientName, "Doe^John");
    dataset.putAndInsertUint16(DCM_Rows, 2);
    // Inserted last, yet it is expected in row 1: the rows follow tag order, not insertion order.
    dataset.putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY");

    CDicomTagsDlg dialog(&dataset, nullptr);
    EXPECT_EQ(dialog.GetTitle(), "DICOM Tags");
    EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));
    wxGrid* grid = dialog.GetGrid();
    ASSERT_NE(grid, nullptr);
    // The rows are built apart from the dialog so the grid can be checked against them cell by
    // cell.
    const auto rows = CDicomTagRows::Build(&dataset);
    ExpectGridShowsRows(grid, rows);

    // The listing as the user reads it: a grey row before each run of one group, the sequence with
    // its item, and the value of a multi-valued element joined by backslashes.
    std::vector<wxString> tags;
    for (int r = 0; r < grid->GetNumberRows(); ++r)
        tags.push_back(grid->GetCellValue(r, 0));
    // Depth 1 is the sequence item and depth 2 its element. Groups 0008, 0010 and 0028 each open
    // with a bare group row.
    const std::vector<wxString> expectedTags = {"0008",         "0008-0008",       "0008-0060", "0008-1140",
                                                "   FFFE-E000", "      0008-1155", "0010",      "0010-0010",
                                                "0028",         "0028-0010"};
    EXPECT_EQ(tags, expectedTags);
    // Row 4 is the item row: 0008, 0008-0008, 0008-0060, 0008-1140, then FFFE-E000.
    EXPECT_EQ(grid->GetCellValue(4, 1), "Item 1");

    // The search field keeps the rows whose tag, description or value hold its text.
    ASSERT_NE(dialog.GetSearch(), nullptr);
    // Matching ignores case, since "sopinstance" finds ReferencedSOPInstanceUID. The group and
    // sequence rows drop out, leaving one row.
    dialog.GetSearch()->SetValue("sopinstance");
    ASSERT_EQ(grid->GetNumberRows(), 1);
    EXPECT_EQ(grid->GetCellValue(0, 3), "1.2.3");
    dialog.GetSearch()->SetValue("doe");
    ASSERT_EQ(grid->GetNumberRows(), 1);
    EXPECT_EQ(grid->GetCellValue(0, 1), "PatientName");
    dialog.GetSearch()->SetValue("nothing like it");
    EXPECT_EQ(grid->GetNumberRows(), 0);
    // An empty search brings every row back in the order it was first shown.
    dialog.GetSearch()->SetValue("");
    ExpectGridShowsRows(grid, rows);
    EXPECT_EQ(grid->GetCellValue(1, 3), "ORIGINAL\\PRIMARY");
    EXPECT_EQ(grid->GetCellValue(0, 1), "Group");

    EXPECT_FALSE(grid->IsEditable());
    // A zero width hides the row label column.
    EXPECT_EQ(grid->GetRowLabelSize(), 0) << "no fixed column";
    const wxString headers[] = {"[Group,Element]", "Tag Description", "VR", "Value"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid->GetColLabelValue(c), headers[c]);
    EXPECT_EQ(grid->GetLabelTextColour(), wxColour(0xFF, 0, 0));
    EXPECT_EQ(grid->GetLabelBackgroundColour(), wxColour(0xDF, 0xDF, 0xE9));
    EXPECT_EQ(grid->GetGridLineColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVEBORDER));

    // Columns sized to what they hold: the tag column shows its header whole and the deepest
    // nested tag with its indentation, the description column its longest name; the value column
    // takes the rest.
    auto width = [grid](const wxString& text, const wxFont& font) {
        int w = 0, h = 0;
        grid->GetTextExtent(text, &w, &h, nullptr, nullptr, &font);
        return w;
    };
    EXPECT_GE(grid->GetColSize(0), width("[Group,Element]", grid->GetLabelFont()));
    EXPECT_GE(grid->GetColSize(0), width("      0008-1155", grid->GetDefaultCellFont()));
    EXPECT_GE(grid->GetColSize(1), width("ReferencedSOPInstanceUID", grid->GetDefaultCellFont()));
    EXPECT_GE(grid->GetColSize(2), width("VR", grid->GetLabelFont()));
    // The four columns together fill the client width, within one pixel.
    EXPECT_GE(grid->GetColSize(0) + grid->GetColSize(1) + grid->GetColSize(2) + grid->GetColSize(3),
              grid->GetClientSize().x - 1);

    // A search without matches says so; the message goes with the next match.
    EXPECT_FALSE(dialog.GetNoMatch()->IsShown());
    dialog.GetSearch()->SetValue("nothing like it");
    EXPECT_TRUE(dialog.GetNoMatch()->IsShown());
    EXPECT_EQ(dialog.GetNoMatch()->GetLabel(), "No element matches");
    dialog.GetSearch()->SetValue("doe");
    EXPECT_FALSE(dialog.GetNoMatch()->IsShown());
}

// The dialog changes nothing: one button, Close; and it opens at the size it was closed at.
TEST(DicomTagsDlg, OneCloseButtonAndTheSizeOfLastTime) {
    // Holds the settings for this test, so the size saved by the first dialog is the one the
    // second reads.
    CScopedSettingsStore settings;
    wxSize chosen;
    {
        CDicomTagsDlg dialog(nullptr, nullptr);
        EXPECT_NE(wxWindow::FindWindowById(wxID_CLOSE, &dialog), nullptr);
        EXPECT_EQ(wxWindow::FindWindowById(wxID_OK, &dialog), nullptr);
        EXPECT_EQ(wxWindow::FindWindowById(wxID_CANCEL, &dialog), nullptr);
        // The new size is 130 by 90 pixels larger, so it cannot match the default by chance.
        chosen = dialog.GetSize() + wxSize(130, 90);
        dialog.SetSize(chosen);
    }
    // Made after the first dialog left its scope, so it can only know the size through the
    // settings.
    CDicomTagsDlg again(nullptr, nullptr);
    EXPECT_EQ(again.GetSize(), chosen);
}

TEST(DicomTagsDlg, ListsThousandsOfElements) {
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_PatientName, "Many^Items");
    for (int i = 0; i < 3000; ++i) {
        DcmItem* item = nullptr;
        // In DCMTK, position -2 appends a new item on each pass, giving 3000 items in one
        // sequence.
        ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2).good());
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, ("1.2.840." + std::to_string(i)).c_str());
    }
    const auto rows = CDicomTagRows::Build(&dataset);
    // Each item adds at least an item row and an element row, hence more than 6000 rows.
    ASSERT_GT(rows.size(), 3000u * 2);

    CDicomTagsDlg dialog(&dataset, nullptr);
    wxGrid* grid = dialog.GetGrid();
    ASSERT_EQ(grid->GetNumberRows(), static_cast<int>(rows.size()));
    const int last = grid->GetNumberRows() - 1;
    EXPECT_EQ(grid->GetCellValue(last, 0), rows.back().tag);
    EXPECT_EQ(grid->GetCellValue(last, 3), "Many^Items");
    // Reading from the end: PatientName at last, the 0010 group row at last - 1, and the final
    // item's UID at last - 2.
    EXPECT_EQ(grid->GetCellValue(last - 2, 3), "1.2.840.2999") << "the last item's element before group 0010";
}

TEST(DicomTagsDlg, NoDataSetGivesAnEmptyGridAndEnterCloses) {
    CDicomTagsDlg dialog(nullptr, nullptr);
    wxGrid* grid = dialog.GetGrid();
    EXPECT_EQ(grid->GetNumberRows(), 0);
    EXPECT_EQ(grid->GetNumberCols(), 4);

    bool found = false;
    // The first lambda runs while the dialog is modal and sends it an Enter key press. found
    // reports whether the helper reached the dialog.
    const int result = DriveModal<int>(
        "DicomTagsDlg",
        [grid](wxDialog&) {
            wxKeyEvent enter(wxEVT_KEY_DOWN);
            enter.m_keyCode = WXK_RETURN;
            enter.SetEventObject(grid);
            grid->ProcessWindowEvent(enter);
        },
        [&dialog] { return dialog.ShowModal(); }, found);
    EXPECT_TRUE(found);
    // Enter ends the modal loop with the Close button's id.
    EXPECT_EQ(result, wxID_CLOSE);
}
