#pragma once

#include <functional>
#include <string>
#include <thread>

class wxEvtHandler;

// One piece of archive work (an echo, a search, a retrieve) run on its own thread so the window
// never waits on the network. The work's result is handed to the window thread through the owner's
// event queue; the owner must destroy the job (which waits for the thread) before it goes itself,
// so no result can reach a window that has gone.
class CArchiveJob {
public:
    CArchiveJob() = default;
    ~CArchiveJob() { Wait(); }
    CArchiveJob(const CArchiveJob&) = delete;
    CArchiveJob& operator=(const CArchiveJob&) = delete;

    // Runs `work` on a new thread (after the previous one ended). `work` returns what the window
    // thread runs next, on `owner`; an exception thrown by the work becomes `onFailure(message)`.
    // False when no thread could be started.
    bool Start(wxEvtHandler* owner, std::function<std::function<void()>()> work,
               std::function<void(const std::wstring&)> onFailure);
    // Waits for the thread to end.
    void Wait();

private:
    std::thread thread;
};
