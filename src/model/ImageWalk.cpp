#include "model/ImageWalk.h"

#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"

void ForEachImage(CDicomContainer& container, const std::function<void(CDCMImageObject&)>& visit) {
    FindImage(container, [&](CDCMImageObject& image) {
        visit(image);
        return false;
    });
}

void ForEachSeries(CDicomContainer& container, const std::function<void(CDicomSeries&)>& visit) {
    for (const auto& patient : container.GetPatients()) {
        if (!patient)
            continue;
        for (const auto& study : patient->GetStudies()) {
            if (!study)
                continue;
            for (const auto& series : study->GetSeriesCollection())
                if (series)
                    visit(*series);
        }
    }
}

CDCMImageObject* FindImage(CDicomContainer& container, const std::function<bool(CDCMImageObject&)>& wanted) {
    for (const auto& patient : container.GetPatients()) {
        if (!patient)
            continue;
        for (const auto& study : patient->GetStudies()) {
            if (!study)
                continue;
            for (const auto& series : study->GetSeriesCollection()) {
                if (!series)
                    continue;
                for (const auto& image : series->GetImages())
                    if (image && wanted(*image))
                        return image.get();
            }
        }
    }
    return nullptr;
}
