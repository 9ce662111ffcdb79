/*
 * Shows the core's messages and yes/no questions as modal message boxes, where only Yes counts as
 * agreeing.
 */
#include "app/MessageBoxService.h"

#include <wx/msgdlg.h>

void CMessageBoxService::ShowMessage(const std::wstring& text) {
    wxMessageBox(wxString(text), "Velmora", wxOK | wxICON_INFORMATION);
}

bool CMessageBoxService::AskYesNo(const std::wstring& text) {
    return wxMessageBox(wxString(text), "Velmora", wxYES_NO | wxICON_QUESTION) == wxYES;
}
