#pragma once

#include <array>
#include <memory>
#include <string>

// Positions in the table of well-known folders. 1, 2 and 13 are the ones the rest of the program
// reads; the others are this platform's counterparts of the desktop folders of other systems.
enum VLPathIndex : int {
    PATH_WORKING = 0,              // working folder at start-up
    PATH_EXECUTABLE = 1,           // full path of the executable, no trailing separator
    PATH_EXECUTABLE_FOLDER = 2,    // folder of the executable
    PATH_UNUSED = 3,               // always empty
    PATH_TEMP = 4,                 // temporary folder
    PATH_CONFIG = 5,               // user's config folder (XDG_CONFIG_HOME)
    PATH_DATA = 6,                 // user's application-data folder (XDG_DATA_HOME)
    PATH_CACHE = 7,                // user's cache folder (XDG_CACHE_HOME)
    PATH_APPLICATIONS = 8,         // user's menu entries (XDG_DATA_HOME/applications)
    PATH_DESKTOP = 9,              // user's desktop
    PATH_SYSTEM_APPLICATIONS = 10, // menu entries of all users
    PATH_PICTURES = 11,            // user's pictures folder
    PATH_HOME = 12,                // user's home folder
    PATH_DOCUMENTS = 13,           // user's documents folder
    PATH_COUNT = 14,
};

// The table of well-known folders, filled once at start-up; every folder ends with a separator.
// Also the receiver of the text operations on paths (util/PathUtils.h).
class CVLPath {
public:
    // Fills the table from this process and its environment; always true.
    bool InitPaths();

    // The entry at `index`; empty outside the table.
    const std::wstring& GetPath(int index) const;
    // Replaces one entry (tests, or a start-up that knows better).
    void SetPath(int index, const std::wstring& path);

    const std::wstring& GetExecutableFolder() const { return GetPath(PATH_EXECUTABLE_FOLDER); }
    const std::wstring& GetDocumentsFolder() const { return GetPath(PATH_DOCUMENTS); }
    // The program's own folder in the user's config folder: <config>/Velmora/; empty without one.
    std::wstring GetAppConfigFolder() const;

    std::wstring GetFileName(const std::wstring& path) const;
    std::wstring GetFolder(const std::wstring& path, wchar_t separator) const;
    std::wstring RemoveExtension(const std::wstring& path) const;
    bool EndsWithBackslash(const std::wstring& path) const;

private:
    std::array<std::wstring, PATH_COUNT> paths;
};

// The single path table, constructed empty on the first call.
std::shared_ptr<CVLPath> GetPaths();
