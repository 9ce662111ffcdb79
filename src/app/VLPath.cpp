/*
 * Fills and guards the table of well-known folders and wraps the free path functions as members.
 * GetPaths only constructs the table, so every entry stays empty until InitPaths runs on it.
 * GetPath and SetPath ignore indexes outside 0 to PATH_COUNT - 1, the getter then returning a
 * shared empty string instead.
 */
#include "app/VLPath.h"

#include <new>

#include "util/PathUtils.h"
#include "util/UserFolders.h"

bool CVLPath::InitPaths() {
    paths[PATH_WORKING] = GetWorkingFolder();
    paths[PATH_EXECUTABLE] = GetExecutablePath();
    // An empty executable path leaves its folder empty instead of taking the folder of an empty
    // string.
    paths[PATH_EXECUTABLE_FOLDER] =
        paths[PATH_EXECUTABLE].empty() ? std::wstring() : ::GetFolder(paths[PATH_EXECUTABLE]);
    paths[PATH_UNUSED].clear();
    paths[PATH_TEMP] = GetTempFolder();
    paths[PATH_CONFIG] = GetUserConfigFolder();
    paths[PATH_DATA] = GetUserDataFolder();
    paths[PATH_CACHE] = GetUserCacheFolder();
    paths[PATH_APPLICATIONS] =
        paths[PATH_DATA].empty() ? std::wstring() : paths[PATH_DATA] + L"applications/";
    paths[PATH_DESKTOP] = GetXdgUserFolder("DESKTOP", L"Desktop");
    paths[PATH_SYSTEM_APPLICATIONS] = L"/usr/share/applications/";
    paths[PATH_PICTURES] = GetXdgUserFolder("PICTURES", L"Pictures");
    paths[PATH_HOME] = GetHomeFolder();
    paths[PATH_DOCUMENTS] = GetXdgUserFolder("DOCUMENTS", L"Documents");
    return true;
}

const std::wstring& CVLPath::GetPath(int index) const {
    // A static, so the returned reference stays valid after the call.
    static const std::wstring empty;
    if (index < 0 || index >= PATH_COUNT)
        return empty;
    return paths[static_cast<size_t>(index)];
}

void CVLPath::SetPath(int index, const std::wstring& path) {
    if (index >= 0 && index < PATH_COUNT)
        paths[static_cast<size_t>(index)] = path;
}

std::wstring CVLPath::GetAppConfigFolder() const {
    const std::wstring& config = GetPath(PATH_CONFIG);
    // The config entry gets a separator first, so "<config>" and "<config>/" both give
    // "<config>/Velmora/".
    return config.empty() ? std::wstring() : AddTrailingBackslash(config) + L"Velmora" + kPathSeparator;
}

std::wstring CVLPath::GetFileName(const std::wstring& path) const {
    return ::GetFileName(path);
}

std::wstring CVLPath::GetFolder(const std::wstring& path, wchar_t separator) const {
    return ::GetFolder(path, separator);
}

std::wstring CVLPath::RemoveExtension(const std::wstring& path) const {
    return ::RemoveExtension(path);
}

bool CVLPath::EndsWithBackslash(const std::wstring& path) const {
    return ::EndsWithBackslash(path);
}

std::shared_ptr<CVLPath> GetPaths() {
    static std::shared_ptr<CVLPath> instance;
    // A failed construction leaves instance empty, so the next call tries again.
    if (!instance) {
        try {
            instance = std::make_shared<CVLPath>();
        } catch (const std::bad_alloc&) {
            // Callers treat an empty pointer as "no path table".
        }
    }
    return instance;
}
