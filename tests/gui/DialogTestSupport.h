#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/window.h>

#include "app/MemorySettingsStore.h"
#include "app/VLSetting.h"

// Gives the process-wide settings an empty memory store for one test and puts the previous store
// back afterwards.
class CScopedSettingsStore {
public:
    CScopedSettingsStore() : previous(GetSettings()->GetStore()) { GetSettings()->SetStore(store); }
    ~CScopedSettingsStore() { GetSettings()->SetStore(previous); }
    CScopedSettingsStore(const CScopedSettingsStore&) = delete;
    CScopedSettingsStore& operator=(const CScopedSettingsStore&) = delete;

    std::shared_ptr<CMemorySettingsStore> store = std::make_shared<CMemorySettingsStore>();

private:
    std::shared_ptr<ISettingsStore> previous;
};

// The child of `parent` (or a top-level window when null) named `name`, as T; null when missing.
template <typename T> T* FindNamed(wxWindow* parent, const char* name) {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, parent));
}

// What a user's click sends: the box flips and tells its handlers.
inline void ClickBox(wxCheckBox* box) {
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->ProcessWindowEvent(event);
}

inline void ClickButton(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// A key as the dialog sees it before any control does (Escape closes dialogs this way).
inline void PressKey(wxWindow* window, int keyCode) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = keyCode;
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

// Runs `showModal` while `act` is applied, from inside the modal loop, to the top-level dialog
// named `name`. A dialog that cannot be found is closed with wxID_CANCEL so no test waits for a user;
// `found` tells whether the dialog was there. When `showModal` returns without running a modal loop
// (nothing was shown), the queued action is dropped so it cannot close a later test's dialog.
template <typename Result>
Result DriveModal(const char* name, std::function<void(wxDialog&)> act, std::function<Result()> showModal,
                  bool& found) {
    found = false;
    auto pending = std::make_shared<bool>(true);
    auto sawDialog = std::make_shared<bool>(false);
    wxTheApp->CallAfter([name, act, pending, sawDialog] {
        if (!*pending)
            return;
        *pending = false;
        if (auto* dialog = FindNamed<wxDialog>(nullptr, name)) {
            *sawDialog = true;
            act(*dialog);
            if (dialog->IsModal()) // the action did not close it
                dialog->EndModal(wxID_CANCEL);
            return;
        }
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
    });
    const Result result = showModal();
    *pending = false;
    found = *sawDialog;
    return result;
}
