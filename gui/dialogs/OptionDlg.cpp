/*
 * Builds the preferences dialog: a tree book holding seven option pages whose order matches the
 * Page enum. A page reads its settings only when it is first selected, either through SelectPage
 * or through the tree's page-changed event. OK first checks every page that was read; the first
 * refusal shows that page and stops. Only when all of them pass is each read page told to write.
 * Finish closes the dialog both when it runs modally and when it is only shown.
 */
#include "dialogs/OptionDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/treebook.h>

#include "archive/ArchivesPage.h"
#include "dialogs/AnimationPage.h"
#include "dialogs/GeneralOptionPage.h"
#include "dialogs/MeasurePage.h"
#include "dialogs/OpenSavePage.h"
#include "dialogs/OverlayPage.h"
#include "dialogs/WindowLevelPage.h"

COptionDlg::COptionDlg(wxWindow* parent, int page, CVelmoraDoc* document)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName("option_dialog");
    book = new wxTreebook(this, wxID_ANY);
    book->SetName("option_tree");
    // GetPage and SelectPage index this vector with Page values, so the order here must match the
    // enum.
    pages = {new CGeneralOptionPage(book), new COpenSavePage(book),          new CWindowLevelPage(book),
             new CAnimationPage(book),     new CMeasurePage(book, document), new COverlayPage(book, document),
             new CArchivesPage(book)};
    for (COptionPage* optionPage : pages)
        book->AddPage(optionPage, optionPage->GetCaption());

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(book, 1, wxEXPAND | wxALL, 8);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    // The handlers do not skip the event, so the OK and Cancel buttons close only through
    // ApplyAndClose and CancelAndClose.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyAndClose(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { CancelAndClose(); }, wxID_CANCEL);
    book->Bind(wxEVT_TREEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        if (COptionPage* shown = GetPage(event.GetSelection()))
            shown->EnsureInitialized();
        // Skipping leaves the event free for the tree book's own handling.
        event.Skip();
    });

    // An index outside 0 to 6, for example 9 or -1, opens the General page.
    SelectPage(page >= 0 && page < PAGE_COUNT ? page : PAGE_GENERAL);
    // Pages read their values on first display, which may widen them.
    Fit();
    CentreOnParent();
}

void COptionDlg::SelectPage(int page) {
    COptionPage* chosen = GetPage(page);
    if (!chosen)
        return;
    chosen->EnsureInitialized();
    // ChangeSelection sends no page-changed event, so the page is initialized explicitly just
    // before it.
    book->ChangeSelection(static_cast<size_t>(page));
}

int COptionDlg::GetSelectedPage() const {
    return book->GetSelection();
}

COptionPage* COptionDlg::GetPage(int page) const {
    return page >= 0 && page < static_cast<int>(pages.size()) ? pages[page] : nullptr;
}

bool COptionDlg::ApplyAndClose() {
    // Two passes ensure that no page writes anything unless every page that was read accepts its
    // values.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i]->IsInitialized() && !pages[i]->CheckValues()) {
            book->ChangeSelection(i);
            return false;
        }
    }
    for (COptionPage* shown : pages)
        if (shown->IsInitialized())
            shown->OnOK();
    Finish(wxID_OK);
    return true;
}

void COptionDlg::CancelAndClose() {
    Finish(wxID_CANCEL);
}

void COptionDlg::Finish(int code) {
    SetReturnCode(code);
    // When shown without a modal loop, the dialog is hidden and not destroyed.
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

bool RunOptionDialog(wxWindow* parent, int page, CVelmoraDoc* document) {
    COptionDlg dialog(parent, page, document);
    return dialog.ShowModal() == wxID_OK;
}
