#pragma once

#include <vector>

#include <wx/dialog.h>

class CVelmoraDoc;
class COptionPage;
class wxTreebook;

// The options dialog titled "Preferences", as its menu item: a tree of seven pages (General, Open and Save,
// Window level presets, Animation Option, Measure and Annotate, Overlay, Archives) with OK and Cancel. Each
// page reads the settings when it is first shown; OK writes every page that was shown, Cancel writes nothing.
class COptionDlg : public wxDialog {
public:
    // Page indices, in tree order.
    enum Page {
        PAGE_GENERAL = 0,
        PAGE_OPEN_SAVE = 1,
        PAGE_WINDOW_LEVEL = 2,
        PAGE_ANIMATION = 3,
        PAGE_MEASURE = 4,
        PAGE_OVERLAY = 5,
        PAGE_ARCHIVES = 6,
        PAGE_COUNT = 7,
    };

    // Opens on `page` (the first page when out of range); `document` (may be null) is told to
    // repaint its annotations when colours change.
    COptionDlg(wxWindow* parent, int page, CVelmoraDoc* document);

    // Shows a page, reading its values first if it was not shown before.
    void SelectPage(int page);
    int GetSelectedPage() const;
    COptionPage* GetPage(int page) const;

    // The OK button: checks the shown pages, writes them and closes with wxID_OK. False (and the
    // dialog stays open on the offending page) when a value was refused.
    bool ApplyAndClose();
    // The Cancel button and Escape: closes with wxID_CANCEL, nothing written.
    void CancelAndClose();

private:
    void Finish(int code);

    wxTreebook* book = nullptr;
    std::vector<COptionPage*> pages;
};

// Runs the options dialog modally; true when it was closed with OK.
bool RunOptionDialog(wxWindow* parent, int page, CVelmoraDoc* document);
