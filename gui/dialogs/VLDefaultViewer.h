#pragma once

#include <wx/dialog.h>

#include "app/FileAssociations.h"

// The start-up question "make Velmora your default viewer?" with "Yes" (default), "No" and
// "Not now". Escape and the close box answer "No".
class CVLDefaultViewer : public wxDialog {
public:
    // The return code of "Not now".
    static const int kNotNowId = 1100;

    explicit CVLDefaultViewer(wxWindow* parent);

    // The answer a return code stands for.
    static CFileAssociations::Answer AnswerFor(int returnCode);

private:
    void Finish(int code);
};

// Shows the question modally and returns the answer.
CFileAssociations::Answer AskDefaultViewer(wxWindow* parent);
// The start-up check (skipped by the caller when told "cd"): asks through the dialog when Velmora
// is not the default viewer and the question is still wanted, and acts on the answer.
CFileAssociations::Answer CheckDefaultViewerAtStartup(wxWindow* parent, bool ask);
CFileAssociations::Answer CheckDefaultViewerAtStartup(wxWindow* parent, bool ask,
                                                      CFileAssociations& associations);
