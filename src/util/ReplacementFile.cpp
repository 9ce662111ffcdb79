#include "util/ReplacementFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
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

// 0 when a write may put a file at `path` (nothing there, or a regular file), else why not.
int CheckTarget(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(info.st_mode))
        return kTargetIsLink;
    return S_ISREG(info.st_mode) ? 0 : kTargetIsNotRegular;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "<folder>/.<name>.<random>.tmp<ext>", hidden and beside the target.
std::string TemporaryName(const std::string& target, unsigned long long token) {
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(folder.size());
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%012llx", token & 0xffffffffffffULL);
    return folder + "." + name + "." + digits + ".tmp" + extension;
}

// Whether a folder entry has the form of TemporaryName's names.
bool IsTemporaryName(const std::string& name) {
    if (name.size() < 2 || name[0] != '.')
        return false;
    for (size_t at = name.find(".tmp"); at != std::string::npos; at = name.find(".tmp", at + 1)) {
        const std::string rest = name.substr(at + 4);
        if (!rest.empty() && (rest[0] != '.' || rest.find('.', 1) != std::string::npos))
            continue;
        if (at < 14 || name[at - 13] != '.')
            continue;
        bool hex = true;
        for (size_t i = at - 12; i < at && hex; ++i)
            hex = std::isxdigit(static_cast<unsigned char>(name[i])) &&
                  !std::isupper(static_cast<unsigned char>(name[i]));
        if (hex)
            return true;
    }
    return false;
}

// A writer holds an exclusive lock on its temporary file until the file is renamed or removed: one
// whose lock can be taken belongs to a process that was killed.
void RemoveStaleTemporaryFiles(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Once per folder and process: an export of many files into one folder sweeps it once.
        if (!swept.insert(folder.empty() ? "./" : folder).second)
            return;
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name))
            continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// The temporary files being written, for the signal handler: plain pointers it may read at any time.
constexpr int kSignalSlots = 64;
std::atomic<char*> signalSlots[kSignalSlots];

int RememberForSignals(const std::string& path) {
    for (int i = 0; i < kSignalSlots; ++i) {
        char* expected = nullptr;
        if (signalSlots[i].load() != nullptr)
            continue;
        char* copy = ::strdup(path.c_str());
        if (!copy)
            return -1;
        if (signalSlots[i].compare_exchange_strong(expected, copy))
            return i;
        std::free(copy);
    }
    return -1; // more at once than slots: the next write in the folder removes it if need be
}

void ForgetForSignals(int slot) {
    if (slot >= 0)
        std::free(signalSlots[slot].exchange(nullptr));
}

void RemoveOnSignal(int signal) {
    for (auto& slot : signalSlots)
        if (const char* path = slot.load())
            ::unlink(path);
    // SA_RESETHAND restored the default action: end as the signal would have.
    ::raise(signal);
}

} // namespace

void RemoveTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool IsReplaceableTarget(const std::wstring& path) {
    return CheckTarget(WideToUtf8(path)) == 0;
}

std::wstring AvoidPlantedTarget(const std::wstring& path) {
    const int reason = CheckTarget(WideToUtf8(path));
    if (reason != kTargetIsLink && reason != kTargetIsNotRegular)
        return path;
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    const size_t split =
        dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash + 2) ? path.size() : dot;
    for (int n = 2;; ++n) {
        const std::wstring candidate = path.substr(0, split) + L"-" + std::to_wstring(n) + path.substr(split);
        struct stat info;
        if (::lstat(WideToUtf8(candidate).c_str(), &info) != 0)
            return candidate;
    }
}

CReplacementFile::CReplacementFile(const std::wstring& path, LinkAtTarget links)
    : target(WideToUtf8(path)), links(links) {
    if (target.empty()) {
        error = ENOENT;
        return;
    }
    if (links == LinkAtTarget::Follow)
        target = FollowLink(target);
    // Refused before anything is written, and checked again at the rename.
    if (const int refusal = CheckTarget(target)) {
        error = refusal;
        return;
    }
    RemoveStaleTemporaryFiles(FolderOf(target));
    std::random_device device;
    std::mt19937_64 random((static_cast<unsigned long long>(device()) << 32) ^ device() ^
                           static_cast<unsigned long long>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target, random());
        // The mode is masked by the umask as for any new file.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = errno;
            temporary.clear();
            return;
        }
        // Held on a descriptor of its own until the rename, whoever closes the file before.
        lockFd = ::dup(fd);
        if (lockFd >= 0)
            ::flock(lockFd, LOCK_EX | LOCK_NB);
        file = ::fdopen(fd, "wb");
        if (!file) {
            error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            temporary.clear();
            return;
        }
        signalSlot = RememberForSignals(temporary);
        return;
    }
    error = EEXIST;
    temporary.clear();
}

CReplacementFile::~CReplacementFile() {
    if (!done)
        Discard();
    ReleaseTemporary();
}

void CReplacementFile::ReleaseTemporary() {
    ForgetForSignals(signalSlot);
    signalSlot = -1;
    if (lockFd >= 0)
        ::close(lockFd);
    lockFd = -1;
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
    if (error == 0)
        error = RenameIntoPlace();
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
    ReleaseTemporary();
    return error;
}

int CReplacementFile::RenameIntoPlace() {
    // Only nothing or a regular file is replaced. Where nothing stands, the rename must not replace
    // what may appear meanwhile; a regular file swapped for a link meanwhile is replaced, not followed.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (const int refusal = CheckTarget(target))
            return refusal;
        struct stat info;
        if (::lstat(target.c_str(), &info) != 0) {
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
                return 0;
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
            // A file system without the flag: the plain rename below.
        }
        return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    return EEXIST;
}

int CReplacementFile::Commit(const std::wstring& path) {
    if (!done) {
        target = WideToUtf8(path);
        if (links == LinkAtTarget::Follow)
            target = FollowLink(target);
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
    ReleaseTemporary();
    if (error == 0)
        error = ECANCELED;
}

std::wstring DescribeWriteError(int error) {
    if (error == kTargetIsLink)
        return L"a symbolic link stands at the destination, and writes never follow one";
    if (error == kTargetIsNotRegular)
        return L"the destination is not a regular file (a device, FIFO, socket or folder)";
    return Utf8ToWide(std::strerror(error ? error : EIO));
}
