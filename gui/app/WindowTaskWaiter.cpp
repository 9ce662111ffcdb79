/*
 * Waits for a background task on the window thread by running a nested event loop until the task
 * ends, while an application-wide event filter drops input. WaitFor installs the filter and a
 * timer. The timer drives ShowProgress and ends the loop once the task is done, and Esc or a
 * window close reaches Cancel. The member `waiting` is set only for the span of the nested loop,
 * and FilterEvent, ShowProgress and Cancel each do nothing while it is null.
 */
#include "app/WindowTaskWaiter.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/timer.h>

#include "app/VLStatusBar.h"

namespace {

// Button down, up and double-click for each button, plus the wheel. Mouse motion is not in the
// set, so hovering still reaches the windows.
bool IsMouseAction(wxEventType type) {
    return type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
           type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP || type == wxEVT_MIDDLE_DCLICK ||
           type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_RIGHT_DCLICK ||
           type == wxEVT_AUX1_DOWN || type == wxEVT_AUX1_UP || type == wxEVT_AUX1_DCLICK ||
           type == wxEVT_AUX2_DOWN || type == wxEVT_AUX2_UP || type == wxEVT_AUX2_DCLICK ||
           type == wxEVT_MOUSEWHEEL;
}

bool IsKey(wxEventType type) {
    return type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR || type == wxEVT_CHAR_HOOK;
}

} // namespace

void CWindowTaskWaiter::WaitFor(CBackgroundTask& task, const std::wstring& what) {
    // One task at a time: one that starts while another is waited for is waited for plainly.
    if (waiting || !wxTheApp || task.WaitFor(quickMilliseconds)) {
        task.Wait();
        return;
    }
    waiting = &task;
    wxButton* cancel = statusBar ? statusBar->GetCancelButton() : nullptr;
    // Kept so that the message shown before the wait comes back afterwards.
    const wxString previousText = statusBar ? statusBar->GetStatusText(CVLStatusBar::FIELD_MESSAGE) : wxString();
    if (statusBar) {
        // A maximum of 0 or less becomes 1, so the gauge's range is never empty.
        statusBar->StartProgress(0, std::max(task.GetControl().GetMax(), 1));
        statusBar->ShowCancel(true);
        statusBar->SetStatusText(what, CVLStatusBar::FIELD_MESSAGE);
    }
    auto onCancel = [this](wxCommandEvent&) { Cancel(); };
    if (cancel)
        cancel->Bind(wxEVT_BUTTON, onCancel);
    // From here until the matching RemoveFilter below, every event of the application passes
    // through FilterEvent.
    wxEvtHandler::AddFilter(this);

    wxGUIEventLoop loop;
    wxTimer timer;
    // The timer both updates the gauge and ends the loop, so the end of the task is noticed within
    // about kRefreshMilliseconds (20).
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ShowProgress();
        if (task.IsDone() && loop.IsRunning())
            loop.ScheduleExit();
    });
    timer.Start(kRefreshMilliseconds);
    if (!task.IsDone())
        loop.Run();
    timer.Stop();

    wxEvtHandler::RemoveFilter(this);
    if (cancel)
        cancel->Unbind(wxEVT_BUTTON, onCancel);
    if (statusBar) {
        statusBar->ShowCancel(false);
        statusBar->EndProgress();
        statusBar->SetStatusText(previousText, CVLStatusBar::FIELD_MESSAGE);
    }
    waiting = nullptr;
    // Every path out of WaitFor goes through task.Wait().
    task.Wait();
}

void CWindowTaskWaiter::ShowProgress() {
    if (!waiting || !statusBar)
        return;
    const CTaskControl& control = waiting->GetControl();
    const int maximum = std::max(control.GetMax(), 1);
    // The range is set again only when the task's maximum has changed, for example from 1 to 250
    // once a scan knows its count.
    if (statusBar->GetProgressBar()->GetRange() != maximum)
        statusBar->SetProgressRange(0, maximum);
    statusBar->SetProgressPos(control.GetPos());
}

void CWindowTaskWaiter::Cancel() {
    if (!waiting)
        return;
    waiting->GetControl().Cancel();
    if (statusBar) {
        statusBar->GetCancelButton()->Disable();
        statusBar->SetStatusText("Cancelling...", CVLStatusBar::FIELD_MESSAGE);
    }
}

int CWindowTaskWaiter::FilterEvent(wxEvent& event) {
    if (!waiting)
        return Event_Skip;
    const wxEventType type = event.GetEventType();
    const wxObject* cancel = statusBar ? statusBar->GetCancelButton() : nullptr;
    // Clicks on the Cancel button itself pass, so it is the one control that still works during
    // the wait.
    if (cancel && event.GetEventObject() == cancel && (type == wxEVT_BUTTON || IsMouseAction(type)))
        return Event_Skip;
    if (IsKey(type)) {
        if (type == wxEVT_KEY_DOWN && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE)
            Cancel();
        // Processed, not ignored: a native control must not act on the input either.
        return Event_Processed;
    }
    if (type == wxEVT_CLOSE_WINDOW) {
        Cancel();
        return Event_Processed;
    }
    if (IsMouseAction(type) || type == wxEVT_MENU || type == wxEVT_CONTEXT_MENU || type == wxEVT_BUTTON)
        return Event_Processed;
    return Event_Skip;
}
