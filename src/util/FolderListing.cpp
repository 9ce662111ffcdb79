/*
 * Walks a folder tree depth first, using an explicit stack of folders still to enter. Each
 * folder's regular files are listed, sorted by name, before its sub-folders are entered in name
 * order. A folder is identified by the device and inode of its open handle, so a folder reached
 * again through a link or a loop is skipped. Links and entries of unknown type are resolved with
 * stat to decide whether they are a folder, a file or neither.
 */
#include "util/FolderListing.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

using FolderId = std::pair<dev_t, ino_t>;

} // namespace

std::vector<std::string> ListFilesRecursively(const std::string& folder) {
    std::vector<std::string> files;
    if (folder.empty())
        return files;
    std::string root = folder;
    // Trailing slashes are dropped so that prefixes join with a single '/': "/data//" becomes
    // "/data", while "/" stays as it is.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::set<FolderId> entered;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(current.c_str());
        if (!dir)
            continue;
        struct stat info;
        // A folder is marked only once it has been opened; the insert fails for one already
        // entered by another path.
        if (::fstat(::dirfd(dir), &info) != 0 || !entered.insert({info.st_dev, info.st_ino}).second) {
            ::closedir(dir);
            continue;
        }
        // The root "/" already ends in a separator, so it is not doubled.
        const std::string prefix = current == "/" ? current : current + "/";
        std::vector<std::string> subFolders;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string path = prefix + name;
            unsigned char type = entry->d_type;
            if (type == DT_LNK || type == DT_UNKNOWN) {
                if (::stat(path.c_str(), &info) != 0)
                    continue; // a dangling link
                // stat follows the link, so a link to a folder is descended into and a link to a
                // regular file is listed; anything else is skipped.
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR)
                subFolders.push_back(std::move(path));
            else if (type == DT_REG)
                names.push_back(std::move(path));
        }
        ::closedir(dir);
        // Sub-folders are only queued here, so a folder's own files come before those of its
        // sub-folders.
        std::sort(names.begin(), names.end());
        files.insert(files.end(), std::make_move_iterator(names.begin()),
                     std::make_move_iterator(names.end()));
        // Popped from the back, so pushed in reverse to be entered in order.
        std::sort(subFolders.rbegin(), subFolders.rend());
        for (auto& sub : subFolders)
            pending.push_back(std::move(sub));
    }
    return files;
}
