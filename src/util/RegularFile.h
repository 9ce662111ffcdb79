#pragma once

#include <cstdint>
#include <string>

// A regular file opened for reading. Opening never waits (a FIFO without a writer would block) and
// anything that is not a regular file (FIFO, device, folder) is refused, so no reader can hang on it.
class CRegularFile {
public:
    // `path` holds the bytes of the name as the file system takes them.
    explicit CRegularFile(const std::string& path);
    ~CRegularFile();
    CRegularFile(const CRegularFile&) = delete;
    CRegularFile& operator=(const CRegularFile&) = delete;

    bool IsOpen() const { return fd >= 0; }
    // The errno of the failure (ENOENT when the file is missing; EINVAL when it is not a regular file).
    int GetError() const { return error; }
    int GetDescriptor() const { return fd; }
    uint64_t GetSize() const { return size; }
    // Reads the file from where its descriptor stands to its end (the whole file, for a new one) into
    // `bytes`; a file that has shrunk since it was opened is read as it now is. Returns 0, or the errno
    // of the failure.
    int ReadAll(std::string& bytes);
    // A name that opens this very file again, whatever happens to its path meanwhile.
    std::string GetReopenPath() const;

private:
    std::string path;
    int fd = -1;
    int error = 0;
    uint64_t size = 0;
};
