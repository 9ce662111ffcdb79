/*
 * Reads image files ahead on worker threads. A slot moves from Waiting to Reading when a worker
 * claims it, and to Ready when the read is delivered. Taken ends it: the image took the result,
 * took the slot before any worker claimed it, or the slot was dropped. Post replaces the plan and
 * drops slots left out of it; Stop joins the workers.
 */
#include "imaging/ImageReadAhead.h"

#include <algorithm>
#include <system_error>

#include "imaging/DCMImageObject.h"
#include "util/ThreadPriority.h"

std::unique_ptr<CPreparedImage> CReadAheadSlot::Take() {
    std::unique_lock<std::mutex> guard(lock);
    // Taking an unclaimed slot makes a later Claim fail, so no worker reads a file the image's
    // thread is about to load itself; the null result means load here.
    if (state == State::Waiting) {
        state = State::Taken;
        return nullptr;
    }
    done.wait(guard, [this] { return state != State::Reading; });
    state = State::Taken;
    return std::move(result);
}

bool CReadAheadSlot::IsReady() const {
    std::lock_guard<std::mutex> guard(lock);
    return state == State::Ready && result;
}

void CReadAheadSlot::Drop() {
    // Declared before the guard, so the released image is destroyed only after the lock is let go.
    std::unique_ptr<CPreparedImage> released;
    std::lock_guard<std::mutex> guard(lock);
    if (state == State::Reading) {
        // A read in progress cannot be stopped, so Deliver discards its result instead.
        dropWhenRead = true;
        return;
    }
    if (state == State::Taken)
        return;
    state = State::Taken;
    released = std::move(result);
}

bool CReadAheadSlot::IsSpent() const {
    std::lock_guard<std::mutex> guard(lock);
    return state == State::Taken;
}

void CReadAheadSlot::Keep() {
    std::lock_guard<std::mutex> guard(lock);
    dropWhenRead = false;
}

bool CReadAheadSlot::Claim() {
    std::lock_guard<std::mutex> guard(lock);
    if (state != State::Waiting)
        return false;
    state = State::Reading;
    return true;
}

void CReadAheadSlot::Deliver(std::unique_ptr<CPreparedImage> prepared) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // A discarded result is freed on return, outside the lock; waiters in Take wake either
        // way.
        if (dropWhenRead) {
            state = State::Taken;
        } else {
            result = std::move(prepared);
            state = State::Ready;
        }
    }
    done.notify_all();
}

CImageReadAhead::CImageReadAhead(size_t threads) : threadCount(std::max<size_t>(1, threads)) {}

CImageReadAhead::~CImageReadAhead() {
    Stop();
}

void CImageReadAhead::Post(std::vector<std::shared_ptr<CReadAheadSlot>> plan) {
    std::vector<std::shared_ptr<CReadAheadSlot>> dropped;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return;
        for (auto& old : planned)
            if (std::find(plan.begin(), plan.end(), old) == plan.end())
                dropped.push_back(old);
        // Keep undoes an earlier Drop on a slot still being read that the new plan wants again.
        for (auto& slot : plan)
            slot->Keep();
        queue.assign(plan.begin(), plan.end());
        planned = std::move(plan);
        // Threads start only as work arrives, up to threadCount.
        while (threads.size() < threadCount && !queue.empty()) {
            try {
                threads.emplace_back(&CImageReadAhead::Run, this);
            } catch (const std::system_error&) {
                break; // the window's thread reads what no reader could
            }
        }
    }
    // Outside the plan's lock: a slot being read is dropped when its image next looks at it.
    for (auto& slot : dropped)
        slot->Drop();
    wake.notify_all();
}

void CImageReadAhead::Stop() {
    std::vector<std::shared_ptr<CReadAheadSlot>> dropped;
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        queue.clear();
        dropped.swap(planned);
    }
    wake.notify_all();
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
    threads.clear();
    for (auto& slot : dropped)
        slot->Drop();
    // Resetting stopping lets a later Post start new workers.
    std::lock_guard<std::mutex> guard(lock);
    stopping = false;
}

void CImageReadAhead::Run() {
    LowerCurrentThreadPriority();
    for (;;) {
        std::shared_ptr<CReadAheadSlot> slot;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            slot = std::move(queue.front());
            queue.pop_front();
        }
        // Claim fails when the image has already taken the slot or it is no longer waiting, and
        // the read is then skipped.
        if (!slot->Claim())
            continue;
        std::unique_ptr<CPreparedImage> prepared;
        try {
            prepared = CDCMImageObject::PrepareFile(slot->path);
        } catch (...) {
            // The load on the window's thread reads the file again and says what is wrong.
        }
        slot->Deliver(std::move(prepared));
    }
}
