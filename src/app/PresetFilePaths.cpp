/*
 * Picks the window-level preset file to read from an ordered list of candidates, and names the
 * user's copy to write.
 */
#include "app/PresetFilePaths.h"

#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/UserFolders.h"

// An empty folder gives an empty path, which the search below skips.
static std::wstring InSettingsFolder(const std::wstring& folder) {
    if (folder.empty())
        return std::wstring();
    return AddTrailingBackslash(folder) + L"settings" + kPathSeparator + kPresetFileName;
}

CPresetFilePaths ChoosePresetFilePaths(const std::wstring& appConfigFolder,
                                       const std::wstring& executableFolder,
                                       const std::wstring& programDataFolder) {
    CPresetFilePaths result;
    if (!appConfigFolder.empty())
        result.writePath = AddTrailingBackslash(appConfigFolder) + kPresetFileName;

    const std::wstring installed = InSettingsFolder(executableFolder);
    const std::wstring shared = InSettingsFolder(programDataFolder);
    const std::wstring& user = result.writePath;
    // Searched in order: the user's copy, then the copy beside the executable, then the shared
    // one. The first that exists is read.
    for (const std::wstring* candidate : {&user, &installed, &shared}) {
        if (!candidate->empty() && FileExists(*candidate)) {
            result.readPath = *candidate;
            return result;
        }
    }
    // Nothing to read: name the place the default file belongs, so the load failure says where.
    result.readPath = installed.empty() ? shared : installed;
    return result;
}

std::wstring GetProgramDataFolder(const std::wstring& executablePath) {
    return GetProgramShareFolder(executablePath) + L"velmora/";
}

std::wstring GetDefaultPresetFile() {
    const std::wstring executable = GetExecutablePath();
    const std::wstring folder = executable.empty() ? std::wstring() : GetFolder(executable);
    // An empty config folder leaves writePath empty, so the user's copy is never a candidate and
    // the default file is returned.
    return ChoosePresetFilePaths(L"", folder, GetProgramDataFolder(executable)).readPath;
}
