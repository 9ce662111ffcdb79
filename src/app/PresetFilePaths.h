#pragma once

#include <string>

// Where the window-level preset file is read from and written to.
struct CPresetFilePaths {
    std::wstring readPath;
    std::wstring writePath;
};

constexpr const wchar_t* kPresetFileName = L"windowlevels.xml";

// The user's copy in `appConfigFolder` is written, and read when it exists. Otherwise the default
// file is read: "settings/windowlevels.xml" beside the executable when present, else the one in
// `programDataFolder` (share/velmora/ of the installed or the build tree) when present, else the
// path beside the executable, whose failure to load is then reported with that path.
CPresetFilePaths ChoosePresetFilePaths(const std::wstring& appConfigFolder,
                                       const std::wstring& executableFolder,
                                       const std::wstring& programDataFolder);

// The program's own data folder: share/velmora/ beside the executable's bin folder, or in the
// install prefix (util/UserFolders.h).
std::wstring GetProgramDataFolder(const std::wstring& executablePath);
// The default preset file of the running program: the one read while the user has no copy.
std::wstring GetDefaultPresetFile();
