#pragma once

#include <wx/dialog.h>

class CDCMImageObject;
class CDicomTagsTable;
class DcmItem;
class wxGrid;
class wxSearchCtrl;
class wxStaticText;

// "DICOM Tags": every element of an image's data set in a read-only, four-column grid (tag,
// description, value representation, value), with a grey row before each run of one group, the
// elements inside sequences indented by their depth, and a search field above that keeps the rows
// whose tag, description or value contain its text ("No element matches" when none does). It
// changes nothing, so its one button is Close. It opens at the size it had when last closed.
class CDicomTagsDlg : public wxDialog {
public:
    // `dataset` is only read while the dialog is built; null gives an empty list.
    CDicomTagsDlg(DcmItem* dataset, wxWindow* parent);
    // Remembers the dialog's size for the next one.
    ~CDicomTagsDlg() override;

    // Shows the data set of `image` modally; true when it was shown.
    static bool Run(wxWindow* parent, CDCMImageObject& image);

    wxGrid* GetGrid() const { return grid; }
    CDicomTagsTable* GetTable() const { return table; }
    wxSearchCtrl* GetSearch() const { return search; }
    // "No element matches", shown while a search finds nothing.
    wxStaticText* GetNoMatch() const { return noMatch; }

private:
    // Shows the rows that match the search text.
    void ApplyFilter();
    // The tag, description and VR columns as wide as their widest text and header (the description
    // at most half of the grid), sized once on opening; the value column takes the rest of the
    // width at every resize.
    void SizeColumnsToContent();
    void LayoutColumns();

    wxGrid* grid = nullptr;
    CDicomTagsTable* table = nullptr;
    wxSearchCtrl* search = nullptr;
    wxStaticText* noMatch = nullptr;
};
