/*
 * Lists the frame's documents in a multi-selection list box whose entries carry each CChildFrame
 * pointer as client data, so the actions work on frames rather than titles. Fill rebuilds the list
 * from the frame and selects the active child. UpdateButtons follows each change of selection:
 * Activate needs exactly one entry, and Close Window needs at least one.
 */
#include "app/WindowsDlg.h"

#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "app/ChildFrame.h"
#include "app/MainFrame.h"

CWindowsDlg::CWindowsDlg(CMainFrame* frame)
    : wxDialog(frame, wxID_ANY, "Windows", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      frame(frame) {
    SetName("WindowsDlg");
    // wxLB_EXTENDED lets several entries be chosen with Shift and Ctrl; CloseChosen handles all of
    // them.
    list = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(320, 200)), 0, nullptr,
                         wxLB_EXTENDED);
    list->SetName("Documents");
    auto* activate = new wxButton(this, wxID_ANY, "&Activate");
    activate->SetName("Activate");
    auto* close = new wxButton(this, wxID_ANY, "&Close Window");
    close->SetName("CloseWindow");
    auto* ok = new wxButton(this, wxID_OK, "OK");

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(activate, wxSizerFlags().Expand().Border(wxBOTTOM, 6));
    buttons->Add(close, wxSizerFlags().Expand().Border(wxBOTTOM, 6));
    buttons->AddStretchSpacer();
    buttons->Add(ok, wxSizerFlags().Expand());
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(list, wxSizerFlags(1).Expand().Border(wxALL, 10));
    top->Add(buttons, wxSizerFlags().Expand().Border(wxALL & ~wxLEFT, 10));
    SetSizerAndFit(top);

    activate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ActivateChosen(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseChosen(); });
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { ActivateChosen(); });
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    Fill();
    CentreOnParent();
}

void CWindowsDlg::Fill() {
    list->Clear();
    const std::vector<CChildFrame*> children = frame->GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        list->Append(children[i]->GetTitle(), children[i]);
        if (children[i] == frame->GetActiveChild())
            list->SetSelection(static_cast<int>(i));
    }
    UpdateButtons();
}

void CWindowsDlg::UpdateButtons() {
    wxArrayInt chosen;
    const int count = list->GetSelections(chosen);
    // The buttons are found by the names given in the constructor rather than kept as members.
    if (wxWindow* activate = FindWindowByName("Activate", this))
        activate->Enable(count == 1);
    if (wxWindow* close = FindWindowByName("CloseWindow", this))
        close->Enable(count > 0);
}

void CWindowsDlg::ActivateChosen() {
    wxArrayInt chosen;
    if (list->GetSelections(chosen) != 1)
        return;
    // The client data is the frame pointer stored by Fill for this entry.
    frame->ActivateDocument(static_cast<CChildFrame*>(list->GetClientData(static_cast<unsigned>(chosen[0]))));
    EndModal(wxID_OK);
}

void CWindowsDlg::CloseChosen() {
    wxArrayInt chosen;
    list->GetSelections(chosen);
    // All chosen frames are read before any close. The list itself is rebuilt only by the Fill at
    // the end.
    std::vector<CChildFrame*> closing;
    for (int index : chosen)
        closing.push_back(static_cast<CChildFrame*>(list->GetClientData(static_cast<unsigned>(index))));
    for (CChildFrame* child : closing)
        // A document whose save question was cancelled stays, and so do the ones after it.
        if (!frame->CloseDocument(child))
            break;
    // Rebuilt even after a cancelled close, so the entries of closed documents go and the
    // remaining titles are current.
    Fill();
}
