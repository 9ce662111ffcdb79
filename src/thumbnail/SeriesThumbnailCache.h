#pragma once

#include <map>

#include "thumbnail/SeriesThumbnail.h"

// The thumbnails of one document's series, kept for the life of the document: a series is drawn
// again only when the image it would be drawn from has changed (images arriving from an archive
// move the middle). Keys are compared, never followed; Clear when the tree they point into goes.
class CSeriesThumbnailCache {
public:
    // The thumbnail made for the request's series from the request's middle image; null when there
    // is none.
    const SeriesThumbnail* Find(const SeriesThumbnailRequest& request) const;
    // Keeps `thumbnail` for its series, replacing what was kept.
    void Store(const SeriesThumbnail& thumbnail);
    void Clear() { thumbnails.clear(); }
    size_t GetCount() const { return thumbnails.size(); }

private:
    std::map<const CDicomSeries*, SeriesThumbnail> thumbnails;
};
