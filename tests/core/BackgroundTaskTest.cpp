/*
 * Tests RunTask and CBackgroundTask against a recording wait host: which thread the work runs on
 * and at what nice value, how exceptions become a failure text, and how destroying a task cancels
 * it. CWaitRecorder registers itself for its lifetime through CScopedTaskWaitHost. When it exists,
 * RunTask is expected to call its WaitFor exactly once with the task's text, and WaitFor blocks on
 * the task as a window would.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "util/BackgroundTask.h"
#include "util/ThreadPriority.h"

namespace {

// Stands in for the viewer: waits for the task as the window would, and records what it was told.
class CWaitRecorder : public ITaskWaitHost {
public:
    void WaitFor(CBackgroundTask& task, const std::wstring& text) override {
        ++waits;
        what = text;
        task.Wait();
    }
    int waits = 0;
    std::wstring what;

private:
    // Registration lasts as long as the recorder. Each case creates its own, so the cases without
    // a host run with none registered.
    CScopedTaskWaitHost scope{this};
};

} // namespace

// Off the calling thread the work also gives way to it (the window's thread), and so do the threads
// it starts, unless it runs at the window's priority; on the calling thread nothing changes.
TEST(BackgroundTask, RunsOffTheCallingThreadOnlyWhenSomethingKeepsTheWindowAlive) {
    const int callerNice = GetCurrentThreadNice();
    const struct {
        bool withHost;
        bool windowPriority;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& [withHost, windowPriority] : cases) {
        SCOPED_TRACE(std::to_string(withHost) + " " + std::to_string(windowPriority));
        std::unique_ptr<CWaitRecorder> host;
        if (withHost)
            host = std::make_unique<CWaitRecorder>();
        std::thread::id ranOn;
        int workNice = 0, helperNice = 0;
        const CTaskOutcome outcome = RunTask(
            L"Scanning /data/",
            [&](CTaskControl& control) {
                ranOn = std::this_thread::get_id();
                workNice = GetCurrentThreadNice();
                // A thread started from the work reads its own nice value. It must equal the
                // work's, so lowered priority carries over to helper threads.
                std::thread([&] { helperNice = GetCurrentThreadNice(); }).join();
                control.SetRange(3);
                for (int i = 0; i < 3; ++i)
                    control.Step();
            },
            windowPriority);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_TRUE(outcome.failure.empty());
        EXPECT_EQ(ranOn != std::this_thread::get_id(), withHost);
        // Nice values stop at 19, so a caller already there cannot be lowered, and the check falls
        // back to equality.
        if (withHost && !windowPriority && callerNice < 19)
            EXPECT_GT(workNice, callerNice);
        else
            EXPECT_EQ(workNice, callerNice);
        EXPECT_EQ(helperNice, workNice);
        // Whatever the case, the caller's own priority must be unchanged once the task is over.
        EXPECT_EQ(GetCurrentThreadNice(), callerNice);
        if (host) {
            EXPECT_EQ(host->waits, 1);
            EXPECT_EQ(host->what, L"Scanning /data/");
        }
    }
}

TEST(BackgroundTask, AnExceptionInTheWorkIsKeptAsTheFailureAndGoesNoFurther) {
    const struct {
        bool withHost;
        bool standard;
        std::wstring failure;
    } cases[] = {{false, true, L"disk gone"}, {true, true, L"disk gone"}, {true, false, L"unknown error"}};
    for (const auto& c : cases) {
        std::unique_ptr<CWaitRecorder> host;
        if (c.withHost)
            host = std::make_unique<CWaitRecorder>();
        CTaskOutcome outcome;
        // The exception must be caught in both the inline and the hosted path and must never reach
        // the test.
        EXPECT_NO_THROW(outcome = RunTask(L"", [&](CTaskControl&) {
                            if (c.standard)
                                throw std::runtime_error("disk gone");
                            throw 42;
                        }));
        EXPECT_EQ(outcome.failure, c.failure) << c.withHost;
    }
}

TEST(BackgroundTask, DestroyingATaskStopsItsWorkAndWaits) {
    bool sawCancel = false;
    {
        CBackgroundTask task;
        ASSERT_TRUE(task.Start([&](CTaskControl& control) {
            // Spins until cancelled. The task leaves its scope still running, so only the
            // destructor's cancel can end the loop, and sawCancel being set afterwards shows the
            // destructor waited.
            while (!control.IsCancelled())
                std::this_thread::yield();
            sawCancel = true;
        }));
        // Checked just after start, while the loop can end only through cancellation.
        EXPECT_FALSE(task.IsDone());
    }
    EXPECT_TRUE(sawCancel);
}
