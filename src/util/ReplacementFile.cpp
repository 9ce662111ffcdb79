#include "util/ReplacementFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "util/Utf8.h"

namespace {

// The file a link points to, so that saving through a link replaces what it points to.
std::string FollowLink(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// "<folder>/.<name>.<random>.tmp<ext>", hidden and beside the target.
std::string TemporaryName(const std::string& target, unsigned long long token) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%012llx", token & 0xffffffffffffULL);
    return folder + "." + name + "." + digits + ".tmp" + extension;
}

} // namespace

CReplacementFile::CReplacementFile(const std::wstring& path) : target(FollowLink(WideToUtf8(path))) {
    if (target.empty()) {
        error = ENOENT;
        return;
    }
    std::random_device device;
    std::mt19937_64 random((static_cast<unsigned long long>(device()) << 32) ^ device() ^
                           static_cast<unsigned long long>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target, random());
        // The mode is masked by the umask as for any new file.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = errno;
            temporary.clear();
            return;
        }
        file = ::fdopen(fd, "wb");
        if (!file) {
            error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            temporary.clear();
        }
        return;
    }
    error = EEXIST;
    temporary.clear();
}

CReplacementFile::~CReplacementFile() {
    if (!done)
        Discard();
}

void CReplacementFile::Fail(int failure) {
    if (error == 0)
        error = failure ? failure : EIO;
}

int CReplacementFile::Commit() {
    if (done)
        return error ? error : EINVAL;
    if (!file)
        return error ? error : EBADF;
    // Data a writer left in the buffer reaches the system here; a full disk may show only now.
    if (error == 0 && (std::fflush(file) != 0 || std::ferror(file)))
        error = errno ? errno : EIO;
    if (error == 0 && ::fsync(::fileno(file)) != 0)
        error = errno;
    struct stat old;
    if (error == 0 && ::stat(target.c_str(), &old) == 0 && ::fchmod(::fileno(file), old.st_mode & 07777) != 0)
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;
    file = nullptr;
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
    } else {
        // The new name is lasting only once the folder's entry is on the disk.
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    done = true;
    return error;
}

int CReplacementFile::Commit(const std::wstring& path) {
    if (!done) {
        target = FollowLink(WideToUtf8(path));
        if (target.empty())
            Fail(ENOENT);
    }
    return Commit();
}

void CReplacementFile::Discard() {
    if (file)
        std::fclose(file);
    file = nullptr;
    if (!temporary.empty() && !done)
        ::unlink(temporary.c_str());
    done = true;
    if (error == 0)
        error = ECANCELED;
}

std::wstring DescribeWriteError(int error) {
    return Utf8ToWide(std::strerror(error ? error : EIO));
}
