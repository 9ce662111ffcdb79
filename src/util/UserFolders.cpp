/*
 * Finds the platform's folders from environment variables, the user database, user-dirs.dirs and
 * /proc. An absolute environment value wins, a relative one is ignored, and each lookup falls back
 * toward the home folder or a fixed default.
 */
#include "util/UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

// An unset value and a relative value such as "tmp" both give an empty string, which the callers
// treat as "not set".
static std::wstring AbsoluteFolderFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    // Relative values are invalid for these variables and are ignored.
    if (!value || value[0] != '/')
        return std::wstring();
    return AddTrailingBackslash(Utf8ToWide(value));
}

std::wstring GetHomeFolder() {
    std::wstring home = AbsoluteFolderFromEnvironment("HOME");
    if (!home.empty())
        return home;
    // The user database is read only when HOME is missing or relative, and its entry must also be
    // absolute.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return AddTrailingBackslash(Utf8ToWide(entry->pw_dir));
    return std::wstring();
}

std::wstring GetXdgBaseFolder(const char* variable, const std::wstring& fallbackUnderHome) {
    std::wstring folder = AbsoluteFolderFromEnvironment(variable);
    if (!folder.empty())
        return folder;
    const std::wstring home = GetHomeFolder();
    if (home.empty())
        return std::wstring();
    // For example, with no XDG_CONFIG_HOME and a home of "/home/u/", the config folder becomes
    // "/home/u/.config" followed by the trailing separator.
    return AddTrailingBackslash(home + fallbackUnderHome);
}

std::wstring GetUserConfigFolder() {
    return GetXdgBaseFolder("XDG_CONFIG_HOME", L".config");
}
std::wstring GetUserDataFolder() {
    return GetXdgBaseFolder("XDG_DATA_HOME", L".local/share");
}
std::wstring GetUserCacheFolder() {
    return GetXdgBaseFolder("XDG_CACHE_HOME", L".cache");
}

// One line of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/Folder" or XDG_<NAME>_DIR="/absolute/folder".
static bool ParseUserDirLine(const std::string& line, const std::string& key, const std::wstring& home,
                             std::wstring& folder) {
    // Leading spaces and tabs are skipped, and the key must be followed directly by '='; a space
    // before '=' rejects the line.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
        return false;
    size_t position = start + key.size();
    if (position >= line.size() || line[position] != '=')
        return false;
    ++position;
    const size_t open = line.find('"', position);
    // The value runs from the first quote to the last quote on the line; a line with a single
    // quote has close equal to open and is rejected.
    const size_t close = open == std::string::npos ? open : line.rfind('"');
    if (open == std::string::npos || close == open)
        return false;
    std::string value;
    // A backslash keeps the next character literally; a backslash just before the closing quote is
    // kept as it is.
    for (size_t i = open + 1; i < close; ++i) {
        if (line[i] == '\\' && i + 1 < close)
            ++i;
        value += line[i];
    }
    // "$HOME/Pictures" gives rest "Pictures", so the result is home plus "Pictures". "$HOME" and
    // "$HOME/" both give home itself. "$HOMEX" fails here and also fails the absolute check below.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        const std::string rest = value.size() > 6 ? value.substr(6) : std::string();
        folder = AddTrailingBackslash(home + Utf8ToWide(rest));
        // With no home the line is rejected even though `folder` was written, so the caller keeps
        // scanning later lines.
        return !home.empty();
    }
    if (!value.empty() && value[0] == '/') {
        folder = AddTrailingBackslash(Utf8ToWide(value));
        return true;
    }
    return false;
}

std::wstring GetXdgUserFolder(const std::string& name, const std::wstring& fallbackName) {
    const std::wstring home = GetHomeFolder();
    const std::wstring config = GetUserConfigFolder();
    if (!config.empty()) {
        // A missing file leaves the stream failed, so the first getline ends the loop and the
        // fallback applies. The first matching line wins.
        std::ifstream file(WideToUtf8(config + L"user-dirs.dirs"));
        const std::string key = "XDG_" + name + "_DIR";
        std::string line;
        std::wstring folder;
        while (std::getline(file, line))
            if (ParseUserDirLine(line, key, home, folder))
                return folder;
    }
    if (home.empty())
        return std::wstring();
    const std::wstring fallback = AddTrailingBackslash(home + fallbackName);
    // Without its own folder, for example no ~/Pictures, the user directory falls back to home
    // itself.
    return DirectoryExists(fallback) ? fallback : home;
}

std::wstring GetTempFolder() {
    std::wstring folder = AbsoluteFolderFromEnvironment("TMPDIR");
    return folder.empty() ? std::wstring(L"/tmp/") : folder;
}

std::wstring GetWorkingFolder() {
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles from PATH_MAX.
    // Any other failure, such as a deleted working folder, returns empty.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
    return AddTrailingBackslash(Utf8ToWide(buffer.data()));
}

std::wstring GetExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        // readlink neither adds a terminating zero nor reports truncation, so a result that fills
        // the whole buffer may be cut short; the buffer is then doubled and the read retried.
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::wstring();
        if (static_cast<size_t>(length) < buffer.size())
            return Utf8ToWide(std::string(buffer.data(), static_cast<size_t>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetProgramShareFolder(const std::wstring& executablePath) {
    if (!executablePath.empty()) {
        // With the executable at "/opt/v/bin/velmora", `bin` is its folder and `prefix` the folder
        // above it, so "/opt/v/share/velmora" is checked.
        const std::wstring bin = ::GetFolder(executablePath, L'/');
        const std::wstring prefix =
            bin.size() > 1 && bin.back() == L'/' ? ::GetFolder(bin.substr(0, bin.size() - 1), L'/') : L"";
        if (!prefix.empty() && prefix.back() == L'/' && DirectoryExists(prefix + L"share/velmora"))
            return prefix + L"share/";
    }
    // Reached when there is no executable path or no "velmora" folder beside it; the configured
    // install data folder is used instead.
    return AddTrailingBackslash(Utf8ToWide(VELMORA_INSTALL_DATADIR));
}
