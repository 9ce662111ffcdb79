#pragma once

#include <functional>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/window.h>

// Runs the event loop until `condition` holds or `milliseconds` pass; returns whether it holds.
// Between checks it waits for the next event (a bounded wait, so conditions set by other threads
// are seen too), never for a fixed time. It handles one turn of events at a time, never "until none
// is left": a cine timer that fires faster than a slow (sanitizer) build paints would keep such a
// loop from ever coming back to the condition.
inline bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    wxStopWatch watch;
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    while (!condition()) {
        if (watch.Time() > milliseconds)
            return false;
        loop.DispatchTimeout(10);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return true;
}

// Destroys a top-level window and runs the event loop until it is gone; false when it is not.
inline bool DestroyAndWait(wxWindow* window) {
    window->Destroy();
    return PumpUntil([window] { return !wxTheApp->IsScheduledForDestruction(window); });
}
