#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "util/ScopedService.h"
#include "util/TaskControl.h"

// One piece of long work (a folder scan) run on a thread of its own, so the thread that started it
// can keep a window alive. The work reports its progress to, and watches for Cancel in, the task's
// control; an exception it throws ends it and is kept as the failure, never reaching either thread.
// Destroying the task cancels the work and waits for its end.
class CBackgroundTask {
public:
    using Work = std::function<void(CTaskControl&)>;

    CBackgroundTask() = default;
    ~CBackgroundTask();
    CBackgroundTask(const CBackgroundTask&) = delete;
    CBackgroundTask& operator=(const CBackgroundTask&) = delete;

    // Starts `work` on a new thread, of lower priority (util/ThreadPriority.h) unless
    // `windowPriority`; false when no thread could be had (nothing ran).
    bool Start(Work work, bool windowPriority = false);
    // Runs `work` on the calling thread, with the same progress, cancel and failure handling.
    void Run(Work work);

    bool IsDone() const;
    // Waits until the work has ended.
    void Wait();
    // Waits until the work has ended or `milliseconds` have passed; true when it has ended.
    bool WaitFor(int milliseconds);

    CTaskControl& GetControl() { return control; }
    // The message of the exception that ended the work; empty when it ended normally.
    std::wstring GetFailure() const;

private:
    void Execute(const Work& work);

    CTaskControl control;
    mutable std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::wstring failure;
    std::thread thread;
};

// What keeps the user interface alive while its thread waits for a task: the viewer shows the
// progress with a Cancel button and keeps processing window events. Installed by the GUI.
class ITaskWaitHost {
public:
    virtual ~ITaskWaitHost() = default;
    // Returns once the task has ended; `what` says what it does ("Scanning /data/").
    virtual void WaitFor(CBackgroundTask& task, const std::wstring& what) = 0;
};

// Installs the host and returns the one it replaced.
ITaskWaitHost* SetTaskWaitHost(ITaskWaitHost* host);
ITaskWaitHost* GetTaskWaitHost();
using CScopedTaskWaitHost = TScopedService<ITaskWaitHost*, SetTaskWaitHost>;

// How a task run by RunTask ended.
struct CTaskOutcome {
    bool cancelled = false;
    std::wstring failure; // the exception that ended the work, empty when none
};

// Runs `work` and returns when it has ended. With a wait host it runs on a thread of its own while
// the host keeps the window alive; without one (command line, tests), or when no thread can be had,
// on the calling thread.
// `windowPriority`: the user waits for nothing else (a scan before the first image), so the work
// runs at the window thread's priority rather than giving way to everything.
CTaskOutcome RunTask(const std::wstring& what, const CBackgroundTask::Work& work,
                     bool windowPriority = false);
