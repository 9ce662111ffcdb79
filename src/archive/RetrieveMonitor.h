#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

// Follows one retrieve: counts the instances stored, tells the caller of each one as it arrives,
// and carries the request to cancel. Safe to use from the retrieving thread, the storage service's
// thread and the thread that cancels.
class CRetrieveMonitor {
public:
    // Called for each instance once its file is in place, with the file and the counts so far
    // (expected is -1 while the archive has not said).
    using InstanceCallback = std::function<void(const std::wstring& path, int received, int expected)>;

    void SetOnInstance(InstanceCallback callback) { onInstance = std::move(callback); }
    void Cancel() { cancelled = true; }
    bool IsCancelled() const { return cancelled; }

    void SetExpected(int count) { expected = count; }
    int GetExpected() const { return expected; }
    int GetReceived() const { return received; }

    // Records one instance in place and tells the callback.
    void InstanceStored(const std::wstring& path);

private:
    std::atomic<bool> cancelled{false};
    std::atomic<int> expected{-1};
    std::atomic<int> received{0};
    std::mutex callbackMutex;
    InstanceCallback onInstance;
};

// How a retrieve ended. A cancelled or failed retrieve keeps every instance that arrived whole.
struct CRetrieveResult {
    bool ok = false;
    bool cancelled = false;
    int received = 0;
    std::wstring message; // the failure, empty on success
};
