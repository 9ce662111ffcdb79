/*
 * Resolves a path whose letter case may be wrong by walking its components from a base folder. A
 * component that exists as written is kept; otherwise it is looked up in a cached, case-folded
 * listing of the folder reached so far. Listings are built on first use for each folder and kept
 * in the resolver, so later calls see that folder as it was when first listed. If any component
 * cannot be matched, the whole path is returned as written.
 */
#include "util/PathCaseResolver.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

std::string FoldCase(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

const std::map<std::string, std::string>& CPathCaseResolver::Listing(const std::string& folder) {
    auto found = listings.find(folder);
    if (found != listings.end())
        return found->second;
    // The entry is created before listing, so a folder that cannot be opened is kept as empty and
    // never opened again.
    auto& names = listings[folder];
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            auto inserted = names.emplace(FoldCase(name), name);
            // When several names fold alike, the smallest in byte order is kept.
            if (!inserted.second && name < inserted.first->second)
                inserted.first->second = name;
        }
        ::closedir(dir);
    }
    return names;
}

std::string CPathCaseResolver::Resolve(const std::string& folder,
                                       const std::vector<std::string>& components) {
    std::string written = folder;
    for (size_t i = 0; i < components.size(); ++i)
        written += (i ? "/" : "") + components[i];
    // The common case costs a single stat and no listing.
    if (components.empty() || Exists(written))
        return written;

    std::string resolved = folder;
    for (size_t i = 0; i < components.size(); ++i) {
        std::string candidate = resolved + components[i];
        if (!Exists(candidate)) {
            const auto& names = Listing(resolved);
            auto match = names.find(FoldCase(components[i]));
            if (match == names.end())
                return written;
            candidate = resolved + match->second;
        }
        resolved = candidate;
        // The separator goes only between components, so the result has no trailing '/'.
        if (i + 1 < components.size())
            resolved += '/';
    }
    return resolved;
}
