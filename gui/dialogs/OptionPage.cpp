/*
 * Provides the base panel for option pages: a bold heading with the caption, a line under it, and
 * a content sizer for the subclass's controls. EnsureInitialized runs the subclass's OnInitDialog
 * at most once and then clears the modified flag.
 */
#include "dialogs/OptionPage.h"

#include <wx/control.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

COptionPage::COptionPage(wxWindow* parent, const wxString& pageCaption)
    : wxPanel(parent, wxID_ANY), caption(pageCaption) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The caption is shown literally ("Open&Save"), not as a mnemonic.
    auto* heading = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(caption));
    heading->SetName("page_caption");
    heading->SetFont(heading->GetFont().Bold());
    top->Add(heading, 0, wxALL, 5);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    content = new wxBoxSizer(wxVERTICAL);
    top->Add(content, 1, wxEXPAND | wxALL, 5);
    SetSizer(top);
}

void COptionPage::EnsureInitialized() {
    if (initialized)
        return;
    // The flag is set before loading, so a call made during OnInitDialog returns at once.
    initialized = true;
    OnInitDialog();
    // Clearing after the load keeps a SetModified call made while filling the controls from
    // counting as a user change.
    modified = false;
}
