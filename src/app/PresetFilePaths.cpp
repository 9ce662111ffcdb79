#include "app/PresetFilePaths.h"

#include "util/FileSystem.h"
#include "util/PathUtils.h"

static std::wstring InSettingsFolder(const std::wstring& folder) {
    if (folder.empty())
        return std::wstring();
    return AddTrailingBackslash(folder) + L"settings" + kPathSeparator + kPresetFileName;
}

CPresetFilePaths ChoosePresetFilePaths(const std::wstring& appConfigFolder,
                                       const std::wstring& executableFolder,
                                       const std::wstring& sourceResourcesFolder) {
    CPresetFilePaths result;
    if (!appConfigFolder.empty())
        result.writePath = AddTrailingBackslash(appConfigFolder) + kPresetFileName;

    const std::wstring installed = InSettingsFolder(executableFolder);
    const std::wstring source = InSettingsFolder(sourceResourcesFolder);
    const std::wstring& user = result.writePath;
    for (const std::wstring* candidate : {&user, &installed, &source}) {
        if (!candidate->empty() && FileExists(*candidate)) {
            result.readPath = *candidate;
            return result;
        }
    }
    // Nothing to read: name the place the default file belongs, so the load failure says where.
    result.readPath = installed.empty() ? source : installed;
    return result;
}
