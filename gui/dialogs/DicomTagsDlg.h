#pragma once

#include <wx/dialog.h>

class CDCMImageObject;
class CDicomTagsTable;
class DcmItem;
class wxGrid;
class wxSearchCtrl;

// "DICOM Tags": every element of an image's data set in a read-only, four-column grid (tag,
// description, value representation, value), with a grey row before each run of one group, the
// elements inside sequences indented by their depth, and a search field above that keeps the rows
// whose tag, description or value contain its text.
class CDicomTagsDlg : public wxDialog {
public:
    // `dataset` is only read while the dialog is built; null gives an empty list.
    CDicomTagsDlg(DcmItem* dataset, wxWindow* parent);

    // Shows the data set of `image` modally; true when closed with OK.
    static bool Run(wxWindow* parent, CDCMImageObject& image);

    wxGrid* GetGrid() const { return grid; }
    CDicomTagsTable* GetTable() const { return table; }
    wxSearchCtrl* GetSearch() const { return search; }

private:
    // Shows the rows that match the search text.
    void ApplyFilter();
    // The tag, description and VR columns take an eighth, a quarter and a sixteenth of the grid's
    // width; the value column the rest.
    void LayoutColumns();

    wxGrid* grid = nullptr;
    CDicomTagsTable* table = nullptr;
    wxSearchCtrl* search = nullptr;
};
