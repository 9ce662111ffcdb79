/*
 * Runs archive work on a member thread and passes its outcome back through the owner's CallAfter.
 * Start joins any earlier thread first, so a job holds at most one thread.
 */
#include "archive/ArchiveJob.h"

#include <exception>
#include <string>
#include <system_error>

#include <wx/event.h>

#include "util/Utf8.h"

bool CArchiveJob::Start(wxEvtHandler* owner, std::function<std::function<void()>()> work,
                        std::function<void(const std::wstring&)> onFailure) {
    // Needed because assigning to a std::thread that is still joinable calls std::terminate.
    Wait();
    try {
        thread = std::thread([owner, work = std::move(work), onFailure = std::move(onFailure)] {
            std::function<void()> next;
            try {
                next = work();
            } catch (const std::exception& error) {
                const std::wstring message = Utf8ToWide(error.what());
                next = [onFailure, message] { onFailure(message); };
            }
            if (next)
                owner->CallAfter(next);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CArchiveJob::Wait() {
    if (thread.joinable())
        thread.join();
}
