#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDicomSeries;
class CPicture;

// What a series thumbnail is made from, copied out of the document's tree on the window thread so
// that the thumbnail can be made on another thread without touching the tree or its loaded images.
struct SeriesThumbnailRequest {
    // Which series the thumbnail is for; only compared, never followed off the window thread.
    const CDicomSeries* series = nullptr;
    std::wstring description;
    int32_t seriesNumber = 0;
    size_t imageCount = 0;
    // The files to try, the middle image first, then the first image.
    std::vector<std::wstring> paths;
};

// A series' thumbnail: its middle image under its default window, fitted into a small square, and
// the label; or, for an object without pixels or a file that cannot be read, a placeholder text
// ("SR", "RT Plan", "No image") and the reason, without a picture.
struct SeriesThumbnail {
    const CDicomSeries* series = nullptr;
    std::wstring description;
    std::wstring modality;
    int32_t seriesNumber = 0;
    size_t imageCount = 0;
    // The request's middle image, which the thumbnail stands for (even when drawn from the first
    // because the middle could not be shown); the cache compares it.
    std::wstring sourcePath;
    std::shared_ptr<const CPicture> picture;
    std::wstring placeholder;
    std::wstring reason;
};

// The request for `series`: its label and the paths of its middle and first images. Reads only the
// tree's structure and the series' own attributes, so it is cheap and loads nothing.
SeriesThumbnailRequest DescribeSeries(CDicomSeries& series);

// Reads the request's file afresh (its own data set, shared with nobody), renders the middle frame
// under the file's own window (or the min-max window when it has none) and scales it down to fit
// `side` x `side`, keeping its aspect. Never throws: whatever goes wrong gives a placeholder with
// the reason. Safe to call on any thread.
SeriesThumbnail MakeSeriesThumbnail(const SeriesThumbnailRequest& request, int side = 96);
