/*
 * Walks a container's patients, studies and series in order, passing over null entries and
 * stopping at the first match. FindSeries is the only walk. FindImage runs it with a predicate
 * that scans each series' images and records the hit. The ForEach functions pass a predicate that
 * calls visit and returns false, so nothing is ever found and every element is seen.
 */
#include "model/ImageWalk.h"

#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"

namespace {

// The first series for which `wanted` is true, in order; null when there is none.
CDicomSeries* FindSeries(CDicomContainer& container, const std::function<bool(CDicomSeries&)>& wanted) {
    for (const auto& patient : container.GetPatients()) {
        if (!patient)
            continue;
        for (const auto& study : patient->GetStudies()) {
            if (!study)
                continue;
            for (const auto& series : study->GetSeriesCollection())
                if (series && wanted(*series))
                    return series.get();
        }
    }
    return nullptr;
}

} // namespace

void ForEachImage(CDicomContainer& container, const std::function<void(CDCMImageObject&)>& visit) {
    FindImage(container, [&](CDCMImageObject& image) {
        visit(image);
        return false;
    });
}

void ForEachSeries(CDicomContainer& container, const std::function<void(CDicomSeries&)>& visit) {
    FindSeries(container, [&](CDicomSeries& series) {
        visit(series);
        return false;
    });
}

CDCMImageObject* FindImage(CDicomContainer& container, const std::function<bool(CDCMImageObject&)>& wanted) {
    CDCMImageObject* found = nullptr;
    FindSeries(container, [&](CDicomSeries& series) {
        for (const auto& image : series.GetImages())
            if (image && wanted(*image)) {
                found = image.get();
                // Returning true stops FindSeries, so no later series is searched.
                return true;
            }
        return false;
    });
    return found;
}
