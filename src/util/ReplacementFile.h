#pragma once

#include <cstdio>
#include <string>

// A new version of a file, written beside it under a temporary name and renamed into place only
// when every byte reached the disk: a failed or interrupted write leaves the old file as it was and
// no partial file under the target's name. A writer either writes through GetFile, or writes the
// temporary path itself (libraries that open their own files) and closes it before Commit.
class CReplacementFile {
public:
    // Creates the temporary file in the target's folder (a link is followed, so the link stays);
    // GetError tells why when that fails.
    explicit CReplacementFile(const std::wstring& path);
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
};

// A reason for a failed write, e.g. "No space left on device", for an errno value.
std::wstring DescribeWriteError(int error);
