/*
 * Builds the on-disk paths of the retrieved-study cache and tells whether a study folder holds
 * instances and whether its retrieve finished. A finished retrieve is recorded by an empty
 * ".complete" file in the study folder. A study counts as complete only when that marker and at
 * least one .dcm file are both present.
 */
#include "archive/ArchiveCache.h"

#include <filesystem>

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
    // An empty cache folder or a string that fails IsValidUid gives an empty path rather than a
    // folder.
    if (cacheFolder.empty() || !IsValidUid(studyInstanceUid))
        return L"";
    std::wstring folder = cacheFolder;
    if (folder.back() != L'/')
        folder += L'/';
    return folder + Utf8ToWide(studyInstanceUid) + L"/";
}

bool IsStudyCached(const std::wstring& studyFolder) {
    std::error_code error;
    // A missing or unreadable folder sets error and ends the loop, so the answer is false rather
    // than an exception.
    for (std::filesystem::directory_iterator it(WideToUtf8(studyFolder), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the extension itself and not start with a dot, so ".dcm"
        // and hidden files do not count while "a.dcm" does.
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
    // Both the marker and an instance are needed: a marker left in an emptied folder does not make
    // the study complete.
    return !studyFolder.empty() &&
           std::filesystem::is_regular_file(WideToUtf8(InstanceFilePath(studyFolder, kCompleteMarker)),
                                            error) &&
           IsStudyCached(studyFolder);
}

bool MarkStudyComplete(const std::wstring& studyFolder) {
    // Writes an empty marker file; success is a zero return from ReplaceFileContents.
    return ReplaceFileContents(InstanceFilePath(studyFolder, kCompleteMarker), std::string()) == 0;
}

std::string InstanceFileName(const std::string& sopInstanceUid, int fallbackNumber) {
    // Example: "1.2.3" gives "1.2.3.dcm"; an invalid UID with fallbackNumber 7 gives
    // "instance-7.dcm".
    if (IsValidUid(sopInstanceUid))
        return sopInstanceUid + ".dcm";
    return "instance-" + std::to_string(fallbackNumber) + ".dcm";
}

std::wstring InstanceFilePath(const std::wstring& folder, const std::string& name) {
    std::wstring path = folder;
    // An empty folder yields the bare name.
    if (!path.empty() && path.back() != L'/')
        path += L'/';
    return path + Utf8ToWide(name);
}
