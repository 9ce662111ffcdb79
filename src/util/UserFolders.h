#pragma once

#include <string>

// The well-known folders of this platform (freedesktop base and user directories). Every folder
// returned ends with '/'; an empty string means the folder could not be found.

// $HOME, else the home folder of the user database.
std::wstring GetHomeFolder();
// The folder named by the environment variable when it holds an absolute path, else the home
// folder followed by `fallbackUnderHome` (for example XDG_CONFIG_HOME and ".config").
std::wstring GetXdgBaseFolder(const char* variable, const std::wstring& fallbackUnderHome);
// XDG_CONFIG_HOME or ~/.config/, XDG_DATA_HOME or ~/.local/share/, XDG_CACHE_HOME or ~/.cache/.
std::wstring GetUserConfigFolder();
std::wstring GetUserDataFolder();
std::wstring GetUserCacheFolder();
// A user directory such as "DOCUMENTS" or "PICTURES" from user-dirs.dirs in the config folder;
// without an entry, the home folder followed by `fallbackName` when that folder exists, else home.
std::wstring GetXdgUserFolder(const std::string& name, const std::wstring& fallbackName);
// TMPDIR when it holds an absolute path, else /tmp/.
std::wstring GetTempFolder();
// The working folder of the process.
std::wstring GetWorkingFolder();
// The full path of the running executable (no trailing separator).
std::wstring GetExecutablePath();
// The data folder of the installed program ("share/", holding velmora/, applications/, ...):
// `<executable folder>/../share/` when it holds a "velmora" folder (an installed tree wherever it
// was unpacked, or a build tree), else the data folder of the install prefix.
std::wstring GetProgramShareFolder(const std::wstring& executablePath);
