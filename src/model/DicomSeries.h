#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/DCMImageObject.h"
#include "model/BaseObject.h"
#include "model/Collection.h"

class DcmItem;

using DCMImagePtr = std::shared_ptr<CDCMImageObject>;

// A series of images, recognised by its description, date, time and number, and the window last
// chosen on any of its images so that all of them are shown alike.
class CDicomSeries : public CBaseObject {
public:
    // Reads the series attributes from `dataset` (a data set or a directory record); null leaves
    // them empty.
    explicit CDicomSeries(DcmItem* dataset = nullptr);

    // Lays the images out as a grid of overview cells and draws them.
    void Draw(std::shared_ptr<CGraphics> graphics) override;

    std::wstring GetSeriesDescription() const { return seriesDescription; }
    std::wstring GetSeriesTime() const { return seriesTime; }
    std::wstring GetSeriesDate() const { return seriesDate; }
    int32_t GetSeriesNumber() const { return seriesNumber; }
    // Whether the data set carried a readable Series Number.
    bool HasSeriesNumber() const { return hasSeriesNumber; }
    // Equal description, time, date and number; an object is always the same as itself.
    bool IsSameSeries(const CDicomSeries* other) const;
    // The text the browser shows for this series.
    std::wstring GetLabel() const;

    // Places the image by its order key (see CImageOrder; an image without a key goes after those
    // with one), images of equal keys by the natural order of their paths (after those of the same
    // path), and makes this series its owner. No duplicate check.
    void AddImage(const DCMImagePtr& image);
    size_t GetImageCount() const { return images.GetCount(); }
    // The image at `index`, or null; with `ensureLoaded` an image that is not valid is loaded first.
    CDCMImageObject* GetImage(size_t index, bool ensureLoaded);
    TCollection<DCMImagePtr>& GetImages() { return images; }

    bool HasWindow() const { return hasWindow; }
    // Whether a window was remembered; both outputs are 0 when not.
    bool GetWindow(double& center, double& width) const {
        center = windowCenter;
        width = windowWidth;
        return hasWindow;
    }
    void SetWindow(double center, double width);
    // The Series Instance UID that images saved from this series share: made on first use, so the
    // saved images of one series form one new series.
    const std::string& GetDerivedSeriesInstanceUID();

    // The calibration its images with stored pixels of `key` measure with, if any: millimetres
    // per stored pixel. Setting none removes it.
    std::optional<PixelSize> FindCalibration(const SourcePixelKey& key) const;
    void SetCalibration(const SourcePixelKey& key, const std::optional<PixelSize>& calibration);

private:
    std::wstring seriesDescription;
    std::wstring seriesTime;
    std::wstring seriesDate;
    int32_t seriesNumber = 0;
    bool hasSeriesNumber = false;
    // The normal of the first image with a position: the direction the series is ordered along.
    std::optional<Vector3> stackNormal;
    TCollection<DCMImagePtr> images;
    bool hasWindow = false;
    double windowCenter = 0;
    double windowWidth = 0;
    std::vector<std::pair<SourcePixelKey, PixelSize>> calibrations;
    std::string derivedSeriesInstanceUID;
};
