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
// `sourceResourcesFolder` (a build tree: the source tree's resources folder) when present, else
// the path beside the executable, whose failure to load is then reported with that path.
CPresetFilePaths ChoosePresetFilePaths(const std::wstring& appConfigFolder,
                                       const std::wstring& executableFolder,
                                       const std::wstring& sourceResourcesFolder);
