/*
 * Adapts a fixed list of rows to wxGridTableBase while keeping in visible the indexes of the rows
 * that pass the current filter. Each row number the grid uses is mapped through visible. Group
 * rows share one reference-counted attribute.
 */
#include "dialogs/DicomTagsTable.h"

CDicomTagsTable::CDicomTagsTable(std::vector<CDicomTagRows::Row> rows)
    : rows(std::move(rows)), groupAttr(new wxGridCellAttr()) {
    // Fills visible before the grid first asks for its row count.
    SetFilter(std::wstring());
    groupAttr->SetTextColour(*wxBLACK);
    groupAttr->SetBackgroundColour(wxColour(0x80, 0x80, 0x80));
}

CDicomTagsTable::~CDicomTagsTable() {
    // Drops the reference taken at construction; the grid may still hold others it was given.
    groupAttr->DecRef();
}

void CDicomTagsTable::SetFilter(const std::wstring& text) {
    visible.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        if (CDicomTagRows::Matches(rows[i], text))
            visible.push_back(i);
}

int CDicomTagsTable::GetNumberRows() {
    return static_cast<int>(visible.size());
}

int CDicomTagsTable::GetNumberCols() {
    return kColumnCount;
}

wxString CDicomTagsTable::GetValue(int row, int col) {
    if (row < 0 || row >= GetNumberRows())
        return wxString();
    const CDicomTagRows::Row& cells = GetRow(row);
    switch (col) {
    case 0:
        // Three spaces per level, e.g. depth 2 puts six spaces before the tag.
        return std::wstring(static_cast<size_t>(cells.depth) * 3, L' ') + cells.tag;
    case 1:
        return cells.description;
    case 2:
        return cells.vr;
    case 3:
        // A cell of tens of thousands of values would stall the grid's drawing: cut, with the count.
        return CDicomTagRows::ShownValue(cells);
    default:
        return wxString();
    }
}

void CDicomTagsTable::SetValue(int, int, const wxString&) {
    // Read-only.
}

bool CDicomTagsTable::IsEmptyCell(int row, int col) {
    // Out-of-range cells also count as empty, since GetValue gives empty text for them.
    return GetValue(row, col).empty();
}

wxString CDicomTagsTable::GetColLabelValue(int col) {
    static const char* const labels[kColumnCount] = {"[Group,Element]", "Tag Description", "VR", "Value"};
    return col >= 0 && col < kColumnCount ? wxString(labels[col]) : wxString();
}

wxGridCellAttr* CDicomTagsTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) {
    // Range is checked first because GetRow uses at(), which throws on a bad index.
    if (row >= 0 && row < GetNumberRows() && GetRow(row).groupRow) {
        // The grid releases each attribute it receives, so the shared one needs a reference per
        // call or it would be freed after the first use.
        groupAttr->IncRef();
        return groupAttr;
    }
    return wxGridTableBase::GetAttr(row, col, kind);
}
