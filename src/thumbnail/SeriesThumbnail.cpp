/*
 * Makes a series' thumbnail in two steps, so that the loading can run off the window thread.
 * DescribeSeries copies the series' label and the paths of its middle and first images out of the
 * tree. MakeSeriesThumbnail then loads those files afresh, one after another, until Render gets a
 * picture scaled to fit a square of `side` pixels. When none renders, the result carries the
 * middle image's placeholder text and reason instead of a picture.
 */
#include "thumbnail/SeriesThumbnail.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "imaging/DCMImageObject.h"
#include "model/DicomSeries.h"
#include "model/Progress.h"
#include "picture/Picture.h"
#include "util/Utf8.h"

namespace {

const wchar_t* const kNoImage = L"No image";

std::wstring ModalityOf(DcmDataset* dataset) {
    OFString modality;
    if (dataset && dataset->findAndGetOFString(DCM_Modality, modality).good())
        return Utf8ToWide(modality.c_str());
    return {};
}

// Any of the three pixel data elements counts, so a float image without PixelData still counts as
// having pixels.
bool HasPixels(DcmDataset& dataset) {
    return dataset.tagExists(DCM_PixelData) || dataset.tagExists(DCM_FloatPixelData) ||
           dataset.tagExists(DCM_DoubleFloatPixelData);
}

// The short text a placeholder shows for an object without pixels.
std::wstring KindText(const std::wstring& modality) {
    // A modality not in the table shows as itself ("SR" stays "SR"), and no modality gives "No
    // image".
    static const struct {
        const wchar_t* modality;
        const wchar_t* text;
    } names[] = {{L"RTPLAN", L"RT Plan"},
                 {L"RTSTRUCT", L"RT Struct"},
                 {L"RTRECORD", L"RT Record"},
                 {L"DOC", L"Document"}};
    for (const auto& name : names)
        if (modality == name.modality)
            return name.text;
    return modality.empty() ? kNoImage : modality;
}

// Renders one file into `thumbnail`; false (with the placeholder and reason set) when it cannot.
bool Render(const std::wstring& path, int side, SeriesThumbnail& thumbnail) {
    CDCMImageObject image(path);
    const bool loaded = image.Load(path);
    DcmDataset* dataset = image.GetDataset();
    // The modality is read even when loading fails, as long as a data set came back, so that the
    // placeholder can name the kind of object.
    thumbnail.modality = ModalityOf(dataset);
    if (!loaded) {
        // Only a data set without pixels gets its kind as the placeholder. A file with pixels that
        // fails to load, or no data set at all, gets "No image".
        thumbnail.placeholder = dataset && !HasPixels(*dataset) ? KindText(thumbnail.modality) : kNoImage;
        thumbnail.reason = image.GetLoadFailure();
        return false;
    }
    const float width = image.GetWidth();
    const float height = image.GetHeight();
    const float longer = std::max(width, height);
    // Only shrinks, keeping the aspect. With side 96, a 512 x 256 image gets scale 0.1875 and
    // becomes 96 x 48, while a 64 x 64 image stays as it is. Each side is at least 1 pixel after
    // rounding.
    if (longer > static_cast<float>(side)) {
        const float scale = static_cast<float>(side) / longer;
        image.Resize(static_cast<unsigned>(std::max(1.0f, std::round(width * scale))),
                     static_cast<unsigned>(std::max(1.0f, std::round(height * scale))));
    }
    // The middle frame: 10 frames give frame 5, and a single frame gives frame 0.
    auto picture = image.GetBitmap(image.GetFrameCount() / 2);
    if (!picture || !picture->IsOk()) {
        thumbnail.placeholder = kNoImage;
        thumbnail.reason = L"Cannot render the image";
        return false;
    }
    thumbnail.picture = picture;
    // Cleared because `thumbnail` arrives preset with the "No image" placeholder and a reason.
    thumbnail.placeholder.clear();
    thumbnail.reason.clear();
    return true;
}

} // namespace

SeriesThumbnailRequest DescribeSeries(CDicomSeries& series) {
    SeriesThumbnailRequest request;
    request.series = &series;
    request.description = series.GetSeriesDescription();
    request.seriesNumber = series.GetSeriesNumber();
    request.imageCount = series.GetImageCount();
    // Adds an image's path only once, and skips images with no object or no path. A one-image
    // series therefore yields a single path, since index 0 comes up twice.
    auto addPath = [&](size_t index) {
        CDCMImageObject* image = series.GetImage(index, false);
        if (image && !image->GetFilePath().empty() &&
            std::find(request.paths.begin(), request.paths.end(), image->GetFilePath()) ==
                request.paths.end())
            request.paths.push_back(image->GetFilePath());
    };
    if (request.imageCount > 0) {
        // The middle image goes first so that it is tried first: 5 images give index 2, then 0.
        addPath(request.imageCount / 2);
        addPath(0);
    }
    return request;
}

SeriesThumbnail MakeSeriesThumbnail(const SeriesThumbnailRequest& request, int side) {
    // Loading reports progress; this may run beside the window thread, whose gauge is not ours.
    CScopedSilentProgress silent;
    SeriesThumbnail thumbnail;
    thumbnail.series = request.series;
    thumbnail.description = request.description;
    thumbnail.seriesNumber = request.seriesNumber;
    thumbnail.imageCount = request.imageCount;
    thumbnail.sourcePath = request.paths.empty() ? std::wstring() : request.paths.front();
    thumbnail.placeholder = kNoImage;
    thumbnail.reason = L"The series has no images";
    SeriesThumbnail first;
    for (size_t i = 0; i < request.paths.size(); ++i) {
        // Each attempt starts from the preset fields, so a failed try leaves nothing behind for
        // the next one.
        SeriesThumbnail attempt = thumbnail;
        try {
            // `side` is clamped to at least 1 before scaling.
            if (Render(request.paths[i], std::max(1, side), attempt))
                return attempt;
        } catch (const std::bad_alloc&) {
            attempt.placeholder = kNoImage;
            attempt.reason = L"Not enough memory to load the image";
        } catch (const std::exception& error) {
            attempt.placeholder = kNoImage;
            attempt.reason = L"Cannot load the image: " + Utf8ToWide(error.what());
        } catch (...) {
            attempt.placeholder = kNoImage;
            attempt.reason = L"Cannot load the image";
        }
        // The middle image says why when no image can be shown.
        if (i == 0)
            first = attempt;
    }
    // With no paths, the preset "The series has no images" is returned.
    return request.paths.empty() ? thumbnail : first;
}
