#pragma once

#include <functional>
#include <memory>

#include <wx/dialog.h>

#include "app/FileAssociations.h"

// The start-up question "make Velmora your default viewer?" with "Yes" (default), "No" and
// "Not now". Escape and the close box answer "No". It is a child of the main window, so every
// window manager keeps it above that window, and it does not block: the main window keeps taking
// input while the question is open.
class CVLDefaultViewer : public wxDialog {
public:
    // The return code of "Not now".
    static const int kNotNowId = 1100;
    using Answered = std::function<void(CFileAssociations::Answer)>;

    // `answered` runs once, with the user's answer, when the question is shown without a modal loop.
    explicit CVLDefaultViewer(wxWindow* parent, Answered answered = nullptr);

    // The answer a return code stands for.
    static CFileAssociations::Answer AnswerFor(int returnCode);

private:
    void Finish(int code);

    Answered answered;
};

// The start-up check (skipped by the caller when told "cd"): when Velmora is not the default viewer
// and the question is still wanted, shows the question above `parent` and returns it; the answer is
// acted on through `associations` when the user gives it, then `done` runs with it and the question
// goes away. Null when nothing was asked.
CVLDefaultViewer* CheckDefaultViewerAtStartup(wxWindow* parent, bool ask,
                                              std::shared_ptr<CFileAssociations> associations,
                                              CVLDefaultViewer::Answered done = nullptr);
