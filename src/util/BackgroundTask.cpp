/*
 * Runs a work function either on a new thread or on the caller's. Any exception is caught into a
 * failure message, then done is set under the mutex and WaitFor is woken. RunTask ties this to the
 * process-wide wait host: with a host and a started thread, the host keeps the window alive until
 * the task ends and the thread is then joined. Otherwise the work runs inline. Either way, the
 * outcome is read from the control's cancel flag and the kept failure.
 */
#include "util/BackgroundTask.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "util/ThreadPriority.h"
#include "util/Utf8.h"

namespace {
ITaskWaitHost* taskWaitHost = nullptr;
}

CBackgroundTask::~CBackgroundTask() {
    // Cancel first so that work watching the control ends soon, then join; a std::thread still
    // joinable when destroyed terminates the program.
    control.Cancel();
    Wait();
}

bool CBackgroundTask::Start(Work work, bool windowPriority) {
    try {
        thread = std::thread([this, windowPriority, work = std::move(work)] {
            if (!windowPriority)
                LowerCurrentThreadPriority();
            Execute(work);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CBackgroundTask::Run(Work work) {
    Execute(work);
}

void CBackgroundTask::Execute(const Work& work) {
    std::wstring message;
    try {
        work(control);
    } catch (const std::exception& error) {
        // A failure with no text still has to count as one, because an empty failure means the
        // work succeeded.
        message = Utf8ToWide(error.what());
        if (message.empty())
            message = L"unknown error";
    } catch (...) {
        message = L"unknown error";
    }
    // The failure is stored in the same locked step that sets done, so a waiter that sees done
    // also reads the failure.
    std::lock_guard<std::mutex> lock(mutex);
    failure = std::move(message);
    done = true;
    ended.notify_all();
}

bool CBackgroundTask::IsDone() const {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
}

void CBackgroundTask::Wait() {
    if (thread.joinable())
        thread.join();
}

bool CBackgroundTask::WaitFor(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done; });
}

std::wstring CBackgroundTask::GetFailure() const {
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}

ITaskWaitHost* SetTaskWaitHost(ITaskWaitHost* host) {
    return std::exchange(taskWaitHost, host);
}

ITaskWaitHost* GetTaskWaitHost() {
    return taskWaitHost;
}

CTaskOutcome RunTask(const std::wstring& what, const CBackgroundTask::Work& work, bool windowPriority) {
    CBackgroundTask task;
    ITaskWaitHost* host = taskWaitHost;
    if (host && task.Start(work, windowPriority)) {
        host->WaitFor(task, what);
        // The host returns once the task has ended; joining still makes the thread finish before
        // the task is read and destroyed.
        task.Wait();
    } else {
        task.Run(work);
    }
    CTaskOutcome outcome;
    outcome.cancelled = task.GetControl().IsCancelled();
    outcome.failure = task.GetFailure();
    return outcome;
}
