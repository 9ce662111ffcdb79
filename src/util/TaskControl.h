#pragma once

#include <algorithm>
#include <atomic>

// The progress of work running on another thread and the request to stop it, shared between that
// thread and the one that waits for it (which shows the progress and carries the user's Cancel).
// Every member is safe to call from either thread.
class CTaskControl {
public:
    // The number of steps the work expects; the position starts at 0.
    void SetRange(int steps) { maximum.store(std::max(steps, 0)); }
    void Step() { position.fetch_add(1); }
    int GetPos() const { return position.load(); }
    int GetMax() const { return maximum.load(); }

    // Asks the work to stop at its next step; what it finished stays finished.
    void Cancel() { cancelled.store(true); }
    bool IsCancelled() const { return cancelled.load(); }

private:
    std::atomic<int> position{0};
    std::atomic<int> maximum{0};
    std::atomic<bool> cancelled{false};
};
