/*
 * Opens a path read-only without blocking and keeps the descriptor only when fstat shows a regular
 * file; the size is recorded at open. ReadAll fills a buffer of that size from the descriptor and
 * stops early at end of file.
 */
#include "util/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CRegularFile::CRegularFile(const std::string& path) : path(path) {
    // O_NONBLOCK lets opening a FIFO with no writer return at once; the S_ISREG check then refuses
    // it.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0) {
        error = errno;
        return;
    }
    struct stat info;
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = EINVAL;
        ::close(opened);
        return;
    }
    fd = opened;
    size = static_cast<uint64_t>(info.st_size);
}

CRegularFile::~CRegularFile() {
    if (fd >= 0)
        ::close(fd);
}

int CRegularFile::ReadAll(std::string& bytes) {
    if (fd < 0)
        return error;
    // The buffer holds the size seen at open, so bytes appended later are not read, and a shorter
    // file is cut down by the resize below.
    bytes.assign(static_cast<size_t>(size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, &bytes[done], bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return 0;
}

std::string CRegularFile::GetReopenPath() const {
#ifdef __linux__
    // On Linux this names the open descriptor, so it keeps reaching the same file after a rename.
    return "/proc/self/fd/" + std::to_string(fd);
#else
    return path;
#endif
}
