#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "thumbnail/SeriesThumbnail.h"

// Makes series thumbnails on a thread of its own, so the window never waits for them. Each
// thumbnail is handed to the delivery function on that thread as soon as it is made; the owner
// passes it on to its own thread. The thread runs while there is work and ends when there is none.
class CSeriesThumbnailWorker {
public:
    using Delivery = std::function<void(SeriesThumbnail)>;

    CSeriesThumbnailWorker() = default;
    ~CSeriesThumbnailWorker() { Stop(); }
    CSeriesThumbnailWorker(const CSeriesThumbnailWorker&) = delete;
    CSeriesThumbnailWorker& operator=(const CSeriesThumbnailWorker&) = delete;

    // Makes the thumbnails of `requests` in order, each `side` pixels at most, instead of those
    // still waiting (the one being made is still delivered, through the delivery it was asked
    // with). Never waits for the thread. False when no thread could be started.
    bool Post(std::vector<SeriesThumbnailRequest> requests, Delivery deliver, int side = 96);
    // Drops what waits and waits for the thumbnail being made, which is not delivered; nothing is
    // delivered after it returns.
    void Stop();

private:
    void Run();

    std::mutex lock;
    std::deque<SeriesThumbnailRequest> queue;
    Delivery delivery;
    int side = 96;
    bool running = false;
    bool stopping = false;
    std::thread thread;
};
