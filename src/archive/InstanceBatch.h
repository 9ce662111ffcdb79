#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CRetrieveMonitor;

// Received instances on their way into a study folder. Each one is written to a hidden temporary
// file created exclusively in the folder (never through a link); a batch of them is made durable
// with one flush of its files at its end and then renamed to the instances' own names, so that a crash
// leaves no partial file under a final name and a retrieve costs one flush per batch, not one per
// instance. Final names never come from the archive unchecked: an invalid UID gets a numbered
// name, and a name held by a link or a special file (or, for numbered names, by any file) gets a
// suffix instead.
class CInstanceBatch {
public:
    // A batch is made durable once it holds this many instances or bytes, or its first instance
    // waited this long. The first batches are smaller (1, 2, 4, ... instances), so that the first
    // instances are in place at once and a long retrieve still costs few flushes.
    static constexpr size_t kMaxPendingInstances = 256;
    static constexpr uint64_t kMaxPendingBytes = uint64_t(512) * 1024 * 1024;
    static constexpr int kMaxPendingMilliseconds = 1000;

    // How a finished part was taken.
    enum EVerdict { KEPT, DUPLICATE, NOT_DICOM, OTHER_STUDY, TOO_DEEP };

    // `studyInstanceUid`, when not empty, is the only study whose instances are kept.
    CInstanceBatch(const std::wstring& folder, const std::string& studyInstanceUid,
                   CRetrieveMonitor& monitor);
    // Removes every temporary file not yet committed.
    ~CInstanceBatch();
    CInstanceBatch(const CInstanceBatch&) = delete;
    CInstanceBatch& operator=(const CInstanceBatch&) = delete;

    // Starts a new instance in a fresh temporary file. False with the reason in `error`.
    bool Begin(std::wstring& error);
    bool Write(const char* data, size_t length, std::wstring& error);
    // The current instance is whole: its UIDs are read (under the nesting bound), and it joins the
    // batch unless it repeats one already taken, is not DICOM or belongs to another study.
    bool End(EVerdict& verdict, std::wstring& error);
    // Drops the current instance.
    void Abort();
    // Begin for a writer that writes the file by its name (DCMTK's network code): the temporary path.
    bool BeginNamed(std::string& temporaryPath, std::wstring& error);
    // End for an instance written by name whose UIDs the caller already knows.
    bool EndKnown(const std::string& sopInstanceUid, const std::string& studyInstanceUid, EVerdict& verdict,
                  std::wstring& error);

    // Whether the pending instances should be made durable now.
    bool IsFull() const;
    // Syncs the pending instances, renames each into place and tells the monitor. False with the
    // reason when the sync or a rename fails (the instances not placed are removed).
    bool Commit(std::wstring& error);

    // The number of bytes of the current instance kept in memory to read its UIDs from.
    static constexpr size_t kHeadBytes = 64 * 1024;

    // Removes, at once and from a signal handler, every temporary file of every batch of this
    // process (async-signal-safe).
    static void RemoveTemporariesNow();
    // Removes the temporary files that processes no longer running left in `folder`.
    static void RemoveStaleTemporaries(const std::wstring& folder);

    // For tests: the prefix of every temporary name this process makes.
    static std::string TemporaryPrefix();

private:
    struct CPending {
        std::string temporary; // name in the folder
        std::string sopInstanceUid;
        int fd = -1; // open until the batch is flushed
        int slot = -1;
    };

    bool Open(std::wstring& error);
    void Decide(const std::string& sopUid, const std::string& studyUid, EVerdict& verdict);
    bool ReadUids(std::string& sopUid, std::string& studyUid, bool& tooDeep);
    void DropCurrent();
    bool Place(const CPending& pending, std::wstring& path, int& failure);

    std::wstring folder;
    std::string folderPath;
    std::string study;
    CRetrieveMonitor& monitor;
    int directory = -1;
    int openError = 0;

    // The instance being received.
    int fd = -1;
    CPending current;
    uint64_t currentSize = 0;
    std::string head;
    bool writeFailed = false;

    std::vector<CPending> pending;
    uint64_t pendingBytes = 0;
    size_t batchLimit = 1;
    std::chrono::steady_clock::time_point firstPending;
    std::set<std::string> taken;
    int numbered = 0;
};
