#pragma once

#include <cstdio>
#include <string>

// Errors of our own beside errno values, for DescribeWriteError.
constexpr int kTargetIsLink = 0x10001;       // a symbolic link stands at the target
constexpr int kTargetIsNotRegular = 0x10002; // a FIFO, device, socket or folder stands at the target

// What a symbolic link at the target means.
enum class LinkAtTarget {
    Refuse, // the write fails with kTargetIsLink: a link planted in an output folder is never followed
    Follow, // the file it points to is replaced and the link stays (the user's own settings files)
};

// A new version of a file, written beside it under a temporary name and renamed into place only
// when every byte reached the disk: a failed or interrupted write leaves the old file as it was and
// no partial file under the target's name. A writer either writes through GetFile, or writes the
// temporary path itself (libraries that open their own files) and closes it before Commit.
// Only a regular file or nothing is ever replaced: a FIFO or device at the target is refused
// (kTargetIsNotRegular), and so is a link unless the writer asks to follow it.
// The temporary file is created exclusively and never through a link; one left behind by a process
// that was killed is removed by the next write in that folder, and by the signal handler of
// RemoveTemporaryFilesOnSignals on SIGINT and SIGTERM.
class CReplacementFile {
public:
    // Creates the temporary file in the target's folder; GetError tells why when that fails.
    explicit CReplacementFile(const std::wstring& path, LinkAtTarget links = LinkAtTarget::Refuse);
    // Removes the temporary file unless it was committed.
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    bool IsOpen() const { return file != nullptr; }
    FILE* GetFile() const { return file; }
    // The temporary file's name as the system takes it; keeps the target's extension, since some
    // writers choose their format by it.
    const std::string& GetTemporaryPath() const { return temporary; }

    // Records a failure of the writer (an errno value); Commit then fails with it.
    void Fail(int error);
    // Flushes, syncs and closes the file, checking each step, gives it the old file's permissions
    // (or the usual ones for a new file) and renames it over the target. Returns 0, or the errno of
    // the first failure, in which case the temporary file is removed.
    int Commit();
    // Commit under a name chosen only once the contents are known (a received instance is named
    // after its UID): `path` replaces the target given at construction and should lie in the same
    // folder, where the temporary file was made.
    int Commit(const std::wstring& path);
    // Throws the new version away.
    void Discard();

    // The first failure so far (0 when none).
    int GetError() const { return error; }

private:
    std::string target;
    std::string temporary;
    FILE* file = nullptr;
    int error = 0;
    bool done = false;
    LinkAtTarget links;
    int lockFd = -1;
    int signalSlot = -1;

    int RenameIntoPlace();
    void ReleaseTemporary();
};

// Installs handlers for SIGINT and SIGTERM that remove the temporary files being written, then end the
// process as the signal would have. For programs without handlers of their own (the command line).
void RemoveTemporaryFilesOnSignals();

// Whether a write may put a file at `path`: nothing is there, or a regular file (a link is not).
bool IsReplaceableTarget(const std::wstring& path);
// `path`, or when a link or a special file stands there, the first free name "stem-2.ext",
// "stem-3.ext", ... that a write may take: an export into a folder never lands on what was planted.
std::wstring AvoidPlantedTarget(const std::wstring& path);

// A reason for a failed write, e.g. "No space left on device", for an errno value.
std::wstring DescribeWriteError(int error);
