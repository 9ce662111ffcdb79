/*
 * Holds one thumbnail per series. A stored thumbnail is found only while the request's
 * middle-image path matches its source, and Store replaces it.
 */
#include "thumbnail/SeriesThumbnailCache.h"

const SeriesThumbnail* CSeriesThumbnailCache::Find(const SeriesThumbnailRequest& request) const {
    auto found = thumbnails.find(request.series);
    if (found == thumbnails.end())
        return nullptr;
    const std::wstring middle = request.paths.empty() ? std::wstring() : request.paths.front();
    return found->second.sourcePath == middle ? &found->second : nullptr;
}

void CSeriesThumbnailCache::Store(const SeriesThumbnail& thumbnail) {
    thumbnails[thumbnail.series] = thumbnail;
}
