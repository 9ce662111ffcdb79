#include "archive/ArchiveCache.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "archive/ArchiveServer.h"
#include "util/UserFolders.h"
#include "util/Utf8.h"

std::wstring GetArchiveCacheFolder() {
    const std::wstring cache = GetUserCacheFolder();
    if (cache.empty())
        return L"";
    return cache + L"Velmora/archive/";
}

std::wstring GetStudyCacheFolder(const std::wstring& cacheFolder, const std::string& studyInstanceUid) {
    if (cacheFolder.empty() || !IsValidUid(studyInstanceUid))
        return L"";
    std::wstring folder = cacheFolder;
    if (folder.back() != L'/')
        folder += L'/';
    return folder + Utf8ToWide(studyInstanceUid) + L"/";
}

bool IsStudyCached(const std::wstring& studyFolder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(WideToUtf8(studyFolder), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dcm") == 0 && name[0] != '.')
            return true;
    }
    return false;
}

std::string InstanceFileName(const std::string& sopInstanceUid, int fallbackNumber) {
    if (IsValidUid(sopInstanceUid))
        return sopInstanceUid + ".dcm";
    return "instance-" + std::to_string(fallbackNumber) + ".dcm";
}

CIncomingFile::~CIncomingFile() {
    Discard();
}

bool CIncomingFile::Open(const std::wstring& target) {
    Discard();
    folder = WideToUtf8(target);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string pattern = folder + ".incoming-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    tempPath = pattern;
    size = 0;
    return true;
}

bool CIncomingFile::Write(const char* data, size_t length) {
    if (fd < 0)
        return false;
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
        size += static_cast<size_t>(written);
    }
    return true;
}

bool CIncomingFile::Close() {
    if (fd < 0)
        return !tempPath.empty();
    const int result = ::close(fd);
    fd = -1;
    return result == 0;
}

bool CIncomingFile::Commit(const std::string& name, std::wstring& path) {
    if (fd >= 0 && !Close())
        return false;
    if (tempPath.empty())
        return false;
    const std::string finalPath = folder + name;
    if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0)
        return false;
    tempPath.clear();
    path = Utf8ToWide(finalPath);
    return true;
}

void CIncomingFile::Discard() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
}

bool StoreDataset(DcmDataset& dataset, const std::wstring& folder, int fallbackNumber, std::wstring& path,
                  std::wstring& error) {
    OFString uid;
    dataset.findAndGetOFString(DCM_SOPInstanceUID, uid);
    CIncomingFile file;
    if (!file.Open(folder) || !file.Close()) {
        error = L"cannot create a file in " + folder;
        return false;
    }
    const E_TransferSyntax xfer =
        dataset.getOriginalXfer() == EXS_Unknown ? EXS_LittleEndianExplicit : dataset.getOriginalXfer();
    DcmFileFormat fileFormat(&dataset, OFFalse);
    const OFCondition status = fileFormat.saveFile(file.GetTemporaryPath().c_str(), xfer);
    // The dataset belongs to the caller: take it back before the file format is destroyed.
    fileFormat.getAndRemoveDataset();
    if (status.bad()) {
        error = L"cannot write an instance: " + Utf8ToWide(status.text());
        return false;
    }
    if (!file.Commit(InstanceFileName(uid.c_str(), fallbackNumber), path)) {
        error = L"cannot put an instance in place in " + folder;
        return false;
    }
    return true;
}

std::string ReadSopInstanceUid(const std::string& path) {
    DcmFileFormat fileFormat;
    if (fileFormat
            .loadFileUntilTag(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_fileOnly,
                              DCM_PixelData)
            .bad())
        return "";
    OFString uid;
    if (fileFormat.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).bad())
        return "";
    return uid.c_str();
}
