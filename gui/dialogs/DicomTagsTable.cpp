#include "dialogs/DicomTagsTable.h"

CDicomTagsTable::CDicomTagsTable(std::vector<CDicomTagRows::Row> rows)
    : rows(std::move(rows)), groupAttr(new wxGridCellAttr()) {
    groupAttr->SetTextColour(*wxBLACK);
    groupAttr->SetBackgroundColour(wxColour(0x80, 0x80, 0x80));
}

CDicomTagsTable::~CDicomTagsTable() {
    groupAttr->DecRef();
}

int CDicomTagsTable::GetNumberRows() {
    return static_cast<int>(rows.size());
}

int CDicomTagsTable::GetNumberCols() {
    return kColumnCount;
}

wxString CDicomTagsTable::GetValue(int row, int col) {
    if (row < 0 || row >= GetNumberRows())
        return wxString();
    const CDicomTagRows::Row& cells = rows[row];
    switch (col) {
    case 0:
        return cells.tag;
    case 1:
        return cells.description;
    case 2:
        return cells.vr;
    case 3:
        return cells.value;
    default:
        return wxString();
    }
}

void CDicomTagsTable::SetValue(int, int, const wxString&) {
    // Read-only.
}

bool CDicomTagsTable::IsEmptyCell(int row, int col) {
    return GetValue(row, col).empty();
}

wxString CDicomTagsTable::GetColLabelValue(int col) {
    static const char* const labels[kColumnCount] = {"[Group,Element]", "Tag Description", "VR", "Value"};
    return col >= 0 && col < kColumnCount ? wxString(labels[col]) : wxString();
}

wxGridCellAttr* CDicomTagsTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) {
    if (row >= 0 && row < GetNumberRows() && rows[row].groupRow) {
        groupAttr->IncRef();
        return groupAttr;
    }
    return wxGridTableBase::GetAttr(row, col, kind);
}
