/*
 * Runs one background thread that takes thumbnail requests from a queue shared under one mutex,
 * makes each thumbnail outside the lock, and hands it to the delivery copied with it. Post
 * replaces the queue and starts a thread only when none is running. Run clears running and returns
 * once the queue is empty or stopping is set, so a later Post starts a fresh thread. Stop empties
 * the queue, joins the thread, then resets both flags so the worker can be posted to again.
 */
#include "thumbnail/SeriesThumbnailWorker.h"

#include <system_error>
#include <utility>

#include "util/ThreadPriority.h"

bool CSeriesThumbnailWorker::Post(std::vector<SeriesThumbnailRequest> requests, Delivery deliver, int size) {
    std::lock_guard<std::mutex> guard(lock);
    queue.assign(std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
    delivery = std::move(deliver);
    side = size;
    // A running thread picks up the new queue on its next pass, so only an idle worker with work
    // needs a new thread.
    if (running || queue.empty())
        return true;
    // A thread that ran out of work has ended or is about to: joining it does not wait on anything.
    if (thread.joinable())
        thread.join();
    try {
        thread = std::thread(&CSeriesThumbnailWorker::Run, this);
    } catch (const std::system_error&) {
        // No thread will take these requests, so they are dropped; running stays false and the
        // next Post tries again.
        queue.clear();
        return false;
    }
    running = true;
    return true;
}

void CSeriesThumbnailWorker::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        queue.clear();
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> guard(lock);
    stopping = false;
    running = false;
}

void CSeriesThumbnailWorker::Run() {
    LowerCurrentThreadPriority();
    for (;;) {
        SeriesThumbnailRequest request;
        Delivery deliver;
        int size = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping || queue.empty()) {
                running = false;
                return;
            }
            request = std::move(queue.front());
            queue.pop_front();
            // Copied under the lock, so a Post during the making cannot change which delivery gets
            // this thumbnail.
            deliver = delivery;
            size = side;
        }
        SeriesThumbnail thumbnail = MakeSeriesThumbnail(request, size);
        {
            std::lock_guard<std::mutex> guard(lock);
            // A Stop during the making drops this thumbnail, so nothing is delivered once Stop has
            // returned.
            if (stopping)
                return;
        }
        try {
            deliver(std::move(thumbnail));
        } catch (...) {
            // A delivery that cannot be made (no memory to queue it) loses that thumbnail only.
        }
    }
}
