#pragma once

#include <map>
#include <string>
#include <vector>

// Finds files named by a path from another system, whose letter case may differ from what is on the
// disk (IMAGES\IM0001 on a disk that holds images/im0001). Folder listings are kept between calls, so
// resolving many paths in one folder lists it once.
class CPathCaseResolver {
public:
    // `folder` (UTF-8, ending in '/' or empty for the working folder) joined with `components` by '/'.
    // A component that does not exist as written is replaced by the entry of that folder that equals it
    // when the letters A to Z are compared without case (the first in byte order when several do). When
    // some component cannot be found either way, the path is returned as written.
    std::string Resolve(const std::string& folder, const std::vector<std::string>& components);

private:
    // Lower-cased name to actual name, for one folder.
    const std::map<std::string, std::string>& Listing(const std::string& folder);

    std::map<std::string, std::map<std::string, std::string>> listings;
};
