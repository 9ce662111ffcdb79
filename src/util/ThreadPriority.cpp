#include "util/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Enough for the window's thread to win nearly every contested turn, not so much that the work
// stalls behind unrelated programs.
constexpr int kBackgroundNiceSteps = 10;
constexpr int kLowestNice = 19;

id_t CurrentThreadId() {
    return static_cast<id_t>(syscall(SYS_gettid));
}

} // namespace

int GetCurrentThreadNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, CurrentThreadId());
    return errno == 0 ? nice : 0;
}

void LowerCurrentThreadPriority() {
    // On Linux the nice value belongs to the thread, so this leaves the rest of the process alone.
    const int target = std::min(GetCurrentThreadNice() + kBackgroundNiceSteps, kLowestNice);
    setpriority(PRIO_PROCESS, CurrentThreadId(), target);
}
