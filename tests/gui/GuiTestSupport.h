#pragma once

#include <functional>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

// Runs the event loop for a while, so paints, timers and simulated input are delivered.
inline void Pump(int milliseconds) {
    wxStopWatch watch;
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (watch.Time() < milliseconds);
}

// Runs the event loop until `condition` holds or `milliseconds` pass; returns whether it holds.
inline bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    wxStopWatch watch;
    while (!condition()) {
        if (watch.Time() > milliseconds)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}
