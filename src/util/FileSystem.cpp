#include "util/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "util/PathUtils.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

static bool StatPath(const std::wstring& path, struct stat& info) {
    if (path.empty())
        return false;
    return ::stat(WideToUtf8(path).c_str(), &info) == 0;
}

bool DirectoryExists(const std::wstring& path) {
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool FileExists(const std::wstring& path) {
    struct stat info;
    return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

static bool CreateOneFolder(const std::wstring& folder) {
    if (folder.empty())
        return true;
    if (::mkdir(WideToUtf8(folder).c_str(), 0777) == 0)
        return true;
    // Something already there counts only when it is a folder; a file of that name is a failure.
    return errno == EEXIST && DirectoryExists(folder);
}

bool CreateDirectories(const std::wstring& path) {
    // Only '/' separates folders for the system here; a '\' is part of a name.
    for (size_t i = 0; i < path.size(); ++i) {
        const bool separator = path[i] == kPathSeparator;
        const bool last = i + 1 == path.size();
        if (!separator && !last)
            continue;
        // The prefix before a separator, or the whole path at its last character.
        const std::wstring folder = separator ? path.substr(0, i) : path;
        if (!CreateOneFolder(folder))
            return false;
    }
    return true;
}

bool EnsureWritableFolder(const std::wstring& folder) {
    return CreateDirectories(folder) && IsFolderWritable(folder);
}

bool IsFolderWritable(const std::wstring& folder) {
    std::string pattern = WideToUtf8(AddTrailingBackslash(folder)) + "vmoraXXXXXX.tmp";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.data());
    return true;
}

int ReplaceFileContents(const std::wstring& path, const std::string& bytes, LinkAtTarget links) {
    CReplacementFile file(path, links);
    if (!file.IsOpen())
        return file.GetError();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.GetFile()) != bytes.size())
        file.Fail(errno);
    return file.Commit();
}

bool IsSameFile(const std::wstring& first, const std::wstring& second) {
    struct stat a, b;
    // The system's identity of a file: the same through links, hard links and "..".
    return StatPath(first, a) && StatPath(second, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
