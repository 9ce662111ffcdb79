#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DcmFileFormat;
class DicomImage;

// A DICOM file read and rendered off the window's thread, for the image object to adopt when it is
// shown: the data set, the rendering of its only frame (none for a multi-frame image, whose frames
// render when shown) and the file's identity when it was read.
struct CPreparedImage {
    std::shared_ptr<DcmFileFormat> fileFormat;
    // Refers into the data set, so declared after it (and released before it).
    std::shared_ptr<DicomImage> image;
    std::string fileState;
};

// What the read-ahead and one image object share: the file to read and, once read, the result. The
// read-ahead holds it only while it is waiting or being read, so an image that goes away leaves
// nothing behind but the work in hand.
class CReadAheadSlot {
public:
    explicit CReadAheadSlot(std::wstring path) : path(std::move(path)) {}

    // On the window's thread: the prepared image when it is ready, after waiting for it when it is
    // being read; null when it was not started (it is then not started any more) or could not be
    // made. Once only.
    std::unique_ptr<CPreparedImage> Take();
    // Whether a result waits to be taken.
    bool IsReady() const;
    // Drops a result that waits, a read that has not started and the result of one in hand.
    void Drop();
    // Whether it was taken or dropped: an image then needs a new slot to be read ahead again.
    bool IsSpent() const;

private:
    friend class CImageReadAhead;
    enum class State { Waiting, Reading, Ready, Taken };
    // For the read-ahead's threads: claims the slot; false when it is no longer wanted.
    bool Claim();
    void Deliver(std::unique_ptr<CPreparedImage> prepared);
    // Wanted again by a new plan: a read in hand is kept after all.
    void Keep();

    const std::wstring path;
    mutable std::mutex lock;
    std::condition_variable done;
    State state = State::Waiting;
    std::unique_ptr<CPreparedImage> result;
    bool dropWhenRead = false;
};

// Reads and renders the images the reader is heading for on threads of lower priority than the
// window's, nearest first, so a step finds its image ready. A new plan replaces the old: what waits
// in the old plan and is not in the new is dropped, and so are results the new plan no longer
// wants, which keeps the memory held to the plan's length.
class CImageReadAhead {
public:
    // `threads` readers (at least one), started with the first plan.
    explicit CImageReadAhead(size_t threads = 2);
    ~CImageReadAhead();
    CImageReadAhead(const CImageReadAhead&) = delete;
    CImageReadAhead& operator=(const CImageReadAhead&) = delete;

    // The slots to fill in this order; an empty plan drops everything.
    void Post(std::vector<std::shared_ptr<CReadAheadSlot>> plan);
    // Drops every plan and waits for the reads in hand.
    void Stop();

private:
    void Run();

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<CReadAheadSlot>> queue;
    // The current plan, holding its results until they are taken or dropped by the next plan.
    std::vector<std::shared_ptr<CReadAheadSlot>> planned;
    std::vector<std::thread> threads;
    size_t threadCount;
    bool stopping = false;
};
