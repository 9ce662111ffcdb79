#pragma once

#include <wx/dialog.h>

class CMainFrame;
class wxListBox;

// "Windows": the open documents by title; "Activate" brings the chosen one to the front and closes
// the dialog, "Close Window" closes the chosen documents (asking to save changes) and keeps the
// dialog open, OK closes the dialog.
class CWindowsDlg : public wxDialog {
public:
    explicit CWindowsDlg(CMainFrame* frame);

    wxListBox* GetList() const { return list; }
    // The actions of the two buttons on the chosen entries.
    void ActivateChosen();
    void CloseChosen();

private:
    // The list again from the frame's tabs, the active one chosen.
    void Fill();
    void UpdateButtons();

    CMainFrame* frame;
    wxListBox* list = nullptr;
};
