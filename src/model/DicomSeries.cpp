/*
 * Models a series: reads its attributes from an item, keeps its images sorted as they are added,
 * and remembers a shared window, calibrations per stored-pixel key and a derived UID made once.
 * AddImage keeps `images` sorted with one comparator, built from CImageOrder along `stackNormal`
 * with file paths as the tie-break. `stackNormal` is fixed by the first image that has a position.
 * Draw loads every image before it lays out the overview grid.
 */
#include "model/DicomSeries.h"

#include <algorithm>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "model/AttributeText.h"
#include "model/CharacterSet.h"
#include "model/OverviewGrid.h"
#include "util/NaturalCompare.h"

CDicomSeries::CDicomSeries(DcmItem* dataset) : CBaseObject(KIND_SERIES, 0, L"") {
    SetBounds(0, 0, 1000, 1000);
    if (!dataset)
        return;
    seriesDescription = GetElementText(dataset, DCM_SeriesDescription);
    seriesTime = GetFirstValueText(dataset, DCM_SeriesTime);
    seriesDate = GetFirstValueText(dataset, DCM_SeriesDate);
    seriesNumber = GetFirstValueInt(dataset, DCM_SeriesNumber);
    Sint32 number = 0;
    // Only whether the read succeeds is kept; this flag, not `seriesNumber`, is what puts series
    // without a number last in FindOrAddSeries.
    hasSeriesNumber = dataset->findAndGetSint32(DCM_SeriesNumber, number).good();
}

void CDicomSeries::Draw(std::shared_ptr<CGraphics> graphics) {
    std::vector<CBaseObject*> children;
    for (size_t i = 0; i < images.GetCount(); ++i)
        children.push_back(GetImage(i, true));
    DrawOverviewGrid(*this, children, graphics);
}

bool CDicomSeries::IsSameSeries(const CDicomSeries* other) const {
    if (other == this)
        return true;
    return other && seriesDescription == other->seriesDescription && seriesTime == other->seriesTime &&
           seriesDate == other->seriesDate && seriesNumber == other->seriesNumber;
}

std::wstring CDicomSeries::GetLabel() const {
    return seriesDescription.empty() ? L"No series description" : seriesDescription;
}

void CDicomSeries::AddImage(const DCMImagePtr& image) {
    if (!image)
        return;
    image->SetSeries(this);
    const CImageOrderKey& key = image->GetOrderKey();
    // Set once, so later images never change the direction; images placed before it was known were
    // ordered without it.
    if (!stackNormal && key.position)
        stackNormal = key.normal;
    const CImageOrder order(stackNormal);
    // Images of equal keys go by path, as a folder lists them, whatever order they come in.
    auto before = [&](const DCMImagePtr& a, const DCMImagePtr& b) {
        if (order.Before(a->GetOrderKey(), b->GetOrderKey()))
            return true;
        if (order.Before(b->GetOrderKey(), a->GetOrderKey()))
            return false;
        return CompareNatural(a->GetFilePath(), b->GetFilePath()) < 0;
    };
    // upper_bound needs `images` already sorted by the same comparator, and it puts a new image
    // after every image equal to it, so duplicates keep their arrival order.
    const auto place = std::upper_bound(images.begin(), images.end(), image, before);
    images.insert(place, image);
}

CDCMImageObject* CDicomSeries::GetImage(size_t index, bool ensureLoaded) {
    CDCMImageObject* image = index < images.GetCount() ? images[index].get() : nullptr;
    if (image && ensureLoaded && !image->IsValid())
        image->EnsureLoaded();
    return image;
}

void CDicomSeries::SetWindow(double center, double width) {
    hasWindow = true;
    windowCenter = center;
    windowWidth = width;
}

std::optional<PixelSize> CDicomSeries::FindCalibration(const SourcePixelKey& key) const {
    // Linear search; there is at most one entry per key, because SetCalibration overwrites an
    // existing entry in place.
    for (const auto& entry : calibrations) {
        if (entry.first == key)
            return entry.second;
    }
    return std::nullopt;
}

void CDicomSeries::SetCalibration(const SourcePixelKey& key, const std::optional<PixelSize>& calibration) {
    for (auto entry = calibrations.begin(); entry != calibrations.end(); ++entry) {
        if (entry->first == key) {
            // Returning right after erase keeps the loop from advancing an invalidated iterator.
            if (calibration)
                entry->second = *calibration;
            else
                calibrations.erase(entry);
            return;
        }
    }
    // Clearing a key that has no entry does nothing.
    if (calibration)
        calibrations.emplace_back(key, *calibration);
}

const std::string& CDicomSeries::GetDerivedSeriesInstanceUID() {
    if (derivedSeriesInstanceUID.empty()) {
        char uid[100];
        // The buffer is filled by DCMTK and copied into the member; the empty check makes one UID
        // per series object for all its saved images.
        derivedSeriesInstanceUID = dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT);
    }
    return derivedSeriesInstanceUID;
}
