#include "archive/InstanceBatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "archive/ArchiveCache.h"
#include "archive/ArchiveServer.h"
#include "archive/RetrieveMonitor.h"
#include "model/DicomNestingCheck.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

const char kPrefix[] = ".velmora-incoming-";
// The reads for the UIDs stop here: the SOP Instance and Study Instance UIDs lie before it.
const DcmTagKey kStopTag(0x0020, 0x0010);

// The temporary files of this process, for a signal handler to remove: fixed storage, claimed and
// released with atomics, so the handler needs neither locks nor allocation.
constexpr int kSlots = 1024;
constexpr size_t kSlotPath = 1024;
enum { SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_READY = 2 };
std::atomic<int> slotState[kSlots];
char slotPath[kSlots][kSlotPath];

int ClaimSlot(const std::string& path) {
    if (path.size() >= kSlotPath)
        return -1; // left to the clean-up of the next run
    for (int i = 0; i < kSlots; ++i) {
        int expected = SLOT_FREE;
        if (slotState[i].compare_exchange_strong(expected, SLOT_FILLING)) {
            std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
            slotState[i].store(SLOT_READY);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int slot) {
    if (slot >= 0)
        slotState[slot].store(SLOT_FREE);
}

// Whether a process of this id may still be running (and so still writing its temporary files).
bool IsRunning(long pid) {
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", value);
    return text;
}

} // namespace

CInstanceBatch::CInstanceBatch(const std::wstring& target, const std::string& studyInstanceUid,
                               CRetrieveMonitor& progress)
    : folder(target), folderPath(WideToUtf8(target)), study(studyInstanceUid), monitor(progress) {
    if (folderPath.empty())
        folderPath = ".";
    directory = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        openError = errno;
    if (folderPath.back() != '/')
        folderPath += '/';
}

CInstanceBatch::~CInstanceBatch() {
    DropCurrent();
    for (const CPending& item : pending) {
        if (item.fd >= 0)
            ::close(item.fd);
        ::unlinkat(directory, item.temporary.c_str(), 0);
        ReleaseSlot(item.slot);
    }
    if (directory >= 0)
        ::close(directory);
}

std::string CInstanceBatch::TemporaryPrefix() {
    return kPrefix + std::to_string(::getpid()) + "-";
}

bool CInstanceBatch::Open(std::wstring& error) {
    DropCurrent();
    if (directory < 0) {
        error = L"cannot create a file in " + folder + L": " + DescribeWriteError(openError);
        return false;
    }
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long seed = std::random_device{}();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryPrefix() + Hex(seed ^ (++counter * 0x9E3779B97F4A7C15ULL)) + ".tmp";
        // Exclusive and never through a link: whatever else lies in the folder, this is a new file.
        fd = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            current = CPending();
            current.temporary = name;
            current.slot = ClaimSlot(folderPath + name);
            currentSize = 0;
            head.clear();
            writeFailed = false;
            return true;
        }
        if (errno != EEXIST) {
            error = L"cannot create a file in " + folder + L": " + DescribeWriteError(errno);
            return false;
        }
    }
    error = L"cannot create a file in " + folder + L": " + DescribeWriteError(EEXIST);
    return false;
}

bool CInstanceBatch::Begin(std::wstring& error) {
    return Open(error);
}

bool CInstanceBatch::BeginNamed(std::string& temporaryPath, std::wstring& error) {
    if (!Open(error))
        return false;
    temporaryPath = folderPath + current.temporary;
    return true;
}

bool CInstanceBatch::Write(const char* data, size_t length, std::wstring& error) {
    if (fd < 0 || writeFailed)
        return false;
    if (head.size() < kHeadBytes)
        head.append(data, std::min(length, kHeadBytes - head.size()));
    size_t done = 0;
    while (done < length) {
        const ssize_t written = ::write(fd, data + done, length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            writeFailed = true;
            error = L"cannot write in " + folder + L": " + DescribeWriteError(written < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(written);
    }
    currentSize += length;
    return true;
}

void CInstanceBatch::DropCurrent() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!current.temporary.empty()) {
        ::unlinkat(directory, current.temporary.c_str(), 0);
        ReleaseSlot(current.slot);
    }
    current = CPending();
    head.clear();
}

void CInstanceBatch::Abort() {
    DropCurrent();
}

bool CInstanceBatch::ReadUids(std::string& sopUid, std::string& studyUid, bool& tooDeep) {
    // DCMTK's parser recurses once per sequence level: the structure is walked without recursion first.
    tooDeep = IsNestedTooDeep(fd, currentSize, head.data(), head.size(), kStopTag);
    if (tooDeep)
        return false;
    DcmFileFormat fileFormat;
    bool read = false;
    {
        // The start of the instance is still in memory: most instances need no second read.
        DcmInputBufferStream stream;
        stream.setBuffer(head.data(), static_cast<offile_off_t>(head.size()));
        stream.setEos();
        fileFormat.transferInit();
        const OFCondition status =
            fileFormat.readUntilTag(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength, kStopTag);
        fileFormat.transferEnd();
        read = status.good() && (currentSize == head.size() || !stream.eos());
    }
    if (!read) {
        fileFormat.clear();
        read = fileFormat
                   .loadFileUntilTag((folderPath + current.temporary).c_str(), EXS_Unknown, EGL_noChange,
                                     DCM_MaxReadLength, ERM_autoDetect, kStopTag)
                   .good();
    }
    if (!read)
        return false;
    OFString value;
    if (fileFormat.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, value).good())
        sopUid = value.c_str();
    if (sopUid.empty() &&
        fileFormat.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, value).good())
        sopUid = value.c_str();
    if (fileFormat.getDataset()->findAndGetOFString(DCM_StudyInstanceUID, value).good())
        studyUid = value.c_str();
    return !sopUid.empty();
}

bool CInstanceBatch::End(EVerdict& verdict, std::wstring& error) {
    if (fd < 0 || writeFailed) {
        error = L"cannot write in " + folder;
        return false;
    }
    if (head.empty()) {
        // Written by name: the size is the file's.
        struct stat info;
        currentSize = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }
    std::string sopUid, studyUid;
    bool tooDeep = false;
    if (!ReadUids(sopUid, studyUid, tooDeep)) {
        verdict = tooDeep ? TOO_DEEP : NOT_DICOM;
        DropCurrent();
        return true;
    }
    Decide(sopUid, studyUid, verdict);
    return true;
}

bool CInstanceBatch::EndKnown(const std::string& sopUid, const std::string& studyUid, EVerdict& verdict,
                              std::wstring& /*error*/) {
    if (fd < 0)
        return false;
    struct stat info;
    currentSize = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    if (sopUid.empty()) {
        verdict = NOT_DICOM;
        DropCurrent();
        return true;
    }
    Decide(sopUid, studyUid, verdict);
    return true;
}

void CInstanceBatch::Decide(const std::string& sopUid, const std::string& studyUid, EVerdict& verdict) {
    if (!study.empty() && studyUid != study) {
        verdict = OTHER_STUDY;
        DropCurrent();
        return;
    }
    // One instance is one file, however often the archive sends it.
    if (!taken.insert(sopUid).second) {
        verdict = DUPLICATE;
        DropCurrent();
        return;
    }
    // The disk starts writing while the next instances arrive; the commit only waits for it.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    current.fd = fd;
    fd = -1;
    current.sopInstanceUid = sopUid;
    if (pending.empty())
        firstPending = std::chrono::steady_clock::now();
    pending.push_back(current);
    pendingBytes += currentSize;
    current = CPending();
    head.clear();
    verdict = KEPT;
}

bool CInstanceBatch::IsFull() const {
    return pending.size() >= batchLimit || pendingBytes >= kMaxPendingBytes ||
           (!pending.empty() && std::chrono::steady_clock::now() - firstPending >
                                    std::chrono::milliseconds(kMaxPendingMilliseconds));
}

bool CInstanceBatch::Place(const CPending& item, std::wstring& path, int& failure) {
    const bool validUid = IsValidUid(item.sopInstanceUid);
    const std::string name = InstanceFileName(item.sopInstanceUid, monitor.GetReceived() + 1);
    const std::string stem = name.substr(0, name.size() - 4);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = attempt == 0 ? name : stem + "-" + std::to_string(attempt + 1) + ".dcm";
        struct stat info;
        if (::fstatat(directory, candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            // The same instance retrieved again replaces its old copy; a link, a special file or a
            // numbered name already in use is left alone and the instance takes the next name.
            if (!(attempt == 0 && validUid && S_ISREG(info.st_mode)))
                continue;
            if (::renameat(directory, item.temporary.c_str(), directory, candidate.c_str()) != 0) {
                failure = errno;
                return false;
            }
        } else if (::renameat2(directory, item.temporary.c_str(), directory, candidate.c_str(),
                               RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS) {
                failure = errno;
                return false;
            }
            // A file system without the flag: a hard link never replaces what is there either.
            if (::linkat(directory, item.temporary.c_str(), directory, candidate.c_str(), 0) != 0) {
                if (errno == EEXIST)
                    continue;
                failure = errno;
                return false;
            }
            ::unlinkat(directory, item.temporary.c_str(), 0);
        }
        path = InstanceFilePath(folder, candidate);
        return true;
    }
    failure = EEXIST;
    return false;
}

bool CInstanceBatch::Commit(std::wstring& error) {
    if (pending.empty())
        return true;
    std::vector<CPending> batch;
    batch.swap(pending);
    pendingBytes = 0;
    batchLimit = std::min(batchLimit * 2, kMaxPendingInstances);
    // The data of the whole batch reaches the disk before any final name exists. The files were
    // handed to the disk as they ended, so each flush mostly waits, and the first one's journal
    // commit carries the others' metadata (unlike a flush after each file, which commits once per
    // file; unlike syncfs, which would wait for every other program's writes too).
    int failure = 0;
    for (CPending& item : batch) {
        if (failure == 0 && ::fdatasync(item.fd) != 0)
            failure = errno;
        if (::close(item.fd) != 0 && failure == 0)
            failure = errno;
        item.fd = -1;
    }
    size_t placed = 0;
    for (; failure == 0 && placed < batch.size(); ++placed) {
        std::wstring path;
        if (!Place(batch[placed], path, failure))
            break;
        ReleaseSlot(batch[placed].slot);
        batch[placed].slot = -1;
        monitor.InstanceStored(path);
    }
    for (size_t i = placed; i < batch.size(); ++i) {
        ::unlinkat(directory, batch[i].temporary.c_str(), 0);
        ReleaseSlot(batch[i].slot);
    }
    // The renames are lasting once the folder is on the disk.
    if (failure == 0 && ::fsync(directory) != 0)
        failure = errno;
    if (failure != 0) {
        error = L"cannot put an instance in place in " + folder + L": " + DescribeWriteError(failure);
        return false;
    }
    return true;
}

void CInstanceBatch::RemoveTemporariesNow() {
    for (int i = 0; i < kSlots; ++i)
        if (slotState[i].load() == SLOT_READY)
            ::unlink(slotPath[i]);
}

void CInstanceBatch::RemoveStaleTemporaries(const std::wstring& target) {
    const std::string path = WideToUtf8(target);
    DIR* listing = ::opendir(path.empty() ? "." : path.c_str());
    if (!listing)
        return;
    const size_t prefixLength = sizeof kPrefix - 1;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefixLength, kPrefix) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefixLength, &end, 10);
        if (!end || *end != '-' || IsRunning(pid))
            continue;
        ::unlinkat(::dirfd(listing), name.c_str(), 0);
    }
    ::closedir(listing);
}
