#pragma once

#include <string>

#include <wx/event.h>
#include <wx/eventfilter.h>

#include "util/BackgroundTask.h"

class CVLStatusBar;

// Keeps the viewer alive while its thread waits for a background task (a folder scan): the window
// repaints, resizes and runs its timers, the status bar's gauge follows the task and its Cancel
// button (or Esc) stops it. Input that could start other work or close what is being opened (clicks,
// keys, menu commands, closing a window) is dropped meanwhile, so nothing re-enters the code that
// waits; closing a window asks the task to stop instead.
class CWindowTaskWaiter : public ITaskWaitHost, public wxEventFilter {
public:
    // How often the gauge follows the task, and how soon the window sees that it has ended.
    static constexpr int kRefreshMilliseconds = 20;

    // Without a status bar the task still runs off the window's thread, without gauge or button.
    void SetStatusBar(CVLStatusBar* bar) { statusBar = bar; }
    // How long a task may take before the window's loop runs: a quick one ends as if nothing waited.
    void SetQuickMilliseconds(int milliseconds) { quickMilliseconds = milliseconds; }

    void WaitFor(CBackgroundTask& task, const std::wstring& what) override;
    int FilterEvent(wxEvent& event) override;

    // The task waited for, or null (for tests).
    CBackgroundTask* GetWaiting() const { return waiting; }

private:
    void ShowProgress();
    void Cancel();

    CVLStatusBar* statusBar = nullptr;
    CBackgroundTask* waiting = nullptr;
    int quickMilliseconds = 30;
};
