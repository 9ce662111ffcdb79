/*
 * Looks up the build-time file table by name with a binary search over the generated array.
 */
#include "resources/EmbeddedFiles.h"

#include <algorithm>
#include <cstring>

// Defined in the generated source.
extern const EmbeddedFile EmbeddedFileTable[];
extern const std::size_t EmbeddedFileCount;

const EmbeddedFile* GetEmbeddedFiles(std::size_t& count) {
    count = EmbeddedFileCount;
    return EmbeddedFileTable;
}

const EmbeddedFile* FindEmbeddedFile(const std::string& name) {
    const EmbeddedFile* end = EmbeddedFileTable + EmbeddedFileCount;
    const EmbeddedFile* it =
        std::lower_bound(EmbeddedFileTable, end, name, [](const EmbeddedFile& f, const std::string& n) {
            return std::strcmp(f.name, n.c_str()) < 0;
        });
    // lower_bound gives the first entry not ordered before the name, which may be a later name, so
    // equality is checked; the search relies on the table being sorted in strcmp order.
    return it != end && name == it->name ? it : nullptr;
}
