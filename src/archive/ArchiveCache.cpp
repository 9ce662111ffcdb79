#include "archive/ArchiveCache.h"

#include <filesystem>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "archive/ArchiveServer.h"
#include "util/FileSystem.h"
#include "util/ReplacementFile.h"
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

namespace {

const char* const kCompleteMarker = ".complete";

} // namespace

bool IsStudyComplete(const std::wstring& studyFolder) {
    std::error_code error;
    return !studyFolder.empty() &&
           std::filesystem::is_regular_file(WideToUtf8(InstanceFilePath(studyFolder, kCompleteMarker)),
                                            error) &&
           IsStudyCached(studyFolder);
}

bool MarkStudyComplete(const std::wstring& studyFolder) {
    return ReplaceFileContents(InstanceFilePath(studyFolder, kCompleteMarker), std::string()) == 0;
}

std::string InstanceFileName(const std::string& sopInstanceUid, int fallbackNumber) {
    if (IsValidUid(sopInstanceUid))
        return sopInstanceUid + ".dcm";
    return "instance-" + std::to_string(fallbackNumber) + ".dcm";
}

std::wstring InstanceFilePath(const std::wstring& folder, const std::string& name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'/')
        path += L'/';
    return path + Utf8ToWide(name);
}

std::wstring IncomingInstancePath(const std::wstring& folder) {
    return InstanceFilePath(folder, "incoming.dcm");
}

bool StoreDataset(DcmDataset& dataset, const std::wstring& folder, int fallbackNumber, std::wstring& path,
                  std::wstring& error) {
    OFString uid;
    dataset.findAndGetOFString(DCM_SOPInstanceUID, uid);
    CReplacementFile file(IncomingInstancePath(folder));
    if (!file.IsOpen()) {
        error = L"cannot create a file in " + folder + L": " + DescribeWriteError(file.GetError());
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
    path = InstanceFilePath(folder, InstanceFileName(uid.c_str(), fallbackNumber));
    if (const int failure = file.Commit(path)) {
        error = L"cannot put an instance in place in " + folder + L": " + DescribeWriteError(failure);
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
