/*
 * Asks at start-up whether the application should become the default viewer, with three buttons
 * whose ids feed Finish. Under ShowModal the caller reads the result through AnswerFor. When the
 * dialog is only shown, Finish hides and destroys it and then runs the stored callback once with
 * the answer. CheckDefaultViewerAtStartup creates the question only when the associations say to
 * ask. Its callback first applies the answer and then passes it to done.
 */
#include "dialogs/VLDefaultViewer.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CVLDefaultViewer::CVLDefaultViewer(wxWindow* parent, Answered answered)
    : wxDialog(parent, wxID_ANY, "Velmora"), answered(std::move(answered)) {
    SetName("default_viewer_dialog");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, wxID_ANY,
                                  "Velmora is not currently set as your default dicom viewer. Would you like "
                                  "to make it your default viewer?");
    text->SetName("default_viewer_text");
    text->Wrap(FromDIP(360));
    top->Add(text, 0, wxALL, 12);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    const struct {
        int id;
        const char* label;
        const char* name;
    } choices[] = {{wxID_YES, "Yes", "default_viewer_yes"},
                   {wxID_NO, "No", "default_viewer_no"},
                   {kNotNowId, "Not now", "default_viewer_not_now"}};
    for (const auto& choice : choices) {
        auto* button = new wxButton(this, choice.id, choice.label);
        button->SetName(choice.name);
        buttons->Add(button, 0, wxLEFT, 6);
        // Each button ends the dialog with its own id as the return code.
        Bind(
            wxEVT_BUTTON, [this, id = choice.id](wxCommandEvent&) { Finish(id); }, choice.id);
    }
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    // This looks up the Yes button created in the loop above by its id.
    auto* yes = static_cast<wxButton*>(FindWindow(wxID_YES));
    yes->SetDefault();
    yes->SetFocus();
    // wxWidgets treats the affirmative id as the default action, so Enter answers "Yes".
    SetAffirmativeId(wxID_YES);
    SetEscapeId(wxID_NO); // Escape and the close box mean "No": nothing stored, asked again next time
    CentreOnParent();
}

CFileAssociations::Answer CVLDefaultViewer::AnswerFor(int returnCode) {
    switch (returnCode) {
    case wxID_YES:
        return CFileAssociations::ANSWER_YES;
    case kNotNowId:
        return CFileAssociations::ANSWER_NOT_NOW;
    default:
        // Every other code, including wxID_NO and wxID_CANCEL, counts as "No".
        return CFileAssociations::ANSWER_NO;
    }
}

void CVLDefaultViewer::Finish(int code) {
    SetReturnCode(code);
    if (IsModal()) {
        EndModal(code);
        // In a modal loop no callback runs; the return code goes back to whoever called ShowModal.
        return;
    }
    Hide();
    // The callback is moved into a local and the member cleared first, so it runs at most once and
    // is not read from the dialog after Destroy.
    Answered callback = std::move(answered);
    answered = nullptr;
    Destroy();
    if (callback)
        callback(AnswerFor(code));
}

CVLDefaultViewer* CheckDefaultViewerAtStartup(wxWindow* parent, bool ask,
                                              std::shared_ptr<CFileAssociations> associations,
                                              CVLDefaultViewer::Answered done) {
    // Nothing is created when there are no associations or when they say not to ask.
    if (!associations || !associations->ShouldAskDefaultViewer(ask))
        return nullptr;
    // The lambda keeps its own shared pointer, so the associations stay alive until the answer
    // arrives.
    auto* question = new CVLDefaultViewer(parent, [associations, done](CFileAssociations::Answer answer) {
        associations->ApplyDefaultViewerAnswer(answer);
        if (done)
            done(answer);
    });
    // Show rather than ShowModal keeps the dialog modeless, so Finish takes the callback path.
    question->Show();
    question->Raise();
    return question;
}
