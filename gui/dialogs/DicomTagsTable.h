#pragma once

#include <vector>

#include <wx/grid.h>

#include "model/DicomTagRows.h"

// The rows of the DICOM tags listing as a read-only grid table: the grid asks for the cells it
// shows, so thousands of rows cost nothing up front. Group rows are drawn black on grey; the tags of
// rows inside sequences are indented by their depth.
class CDicomTagsTable : public wxGridTableBase {
public:
    static constexpr int kColumnCount = 4;

    explicit CDicomTagsTable(std::vector<CDicomTagRows::Row> rows);
    ~CDicomTagsTable() override;

    int GetNumberRows() override;
    int GetNumberCols() override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetColLabelValue(int col) override;
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;

    // The row shown at `row`.
    const CDicomTagRows::Row& GetRow(int row) const { return rows.at(visible.at(row)); }
    // Shows only the rows that match `text` (CDicomTagRows::Matches); the grid is told by the caller.
    void SetFilter(const std::wstring& text);

private:
    std::vector<CDicomTagRows::Row> rows;
    std::vector<size_t> visible; // indexes into rows, in order
    wxGridCellAttr* groupAttr;
};
