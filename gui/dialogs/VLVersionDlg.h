#pragma once

#include <string>

#include <wx/dialog.h>

#include "app/UpdateChecker.h"

class wxStaticText;

// "Information": tells that a newer release exists, with "&Download" (OK, default) and "Cancel".
class CVLVersionDlg : public wxDialog {
public:
    CVLVersionDlg(wxWindow* parent, const std::wstring& text);

    wxString GetText() const;

private:
    void Finish(int code);

    wxStaticText* text = nullptr;
};

// Shows the dialog modally; true for "&Download".
bool AskDownloadNewVersion(wxWindow* parent, const std::wstring& text);
// "Check for &Updates...": runs the check, asking through the dialog when a newer release exists.
// The download page opens only when it is an http or https address.
CUpdateChecker::Result RunUpdateCheck(wxWindow* parent);
CUpdateChecker::Result RunUpdateCheck(wxWindow* parent, CUpdateChecker& checker);
// Lets the core open web pages in the user's browser (start-up).
void InstallBrowserUrlOpener();
