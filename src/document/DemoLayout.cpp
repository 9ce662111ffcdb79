/*
 * Finds the demo head patient's current and prior studies and shows their series in a two-by-two
 * layout with sync turned on. The three lowest-numbered current series come first, followed by the
 * prior study's lowest-numbered series. It returns false, leaving the document unchanged, when
 * these series or the first image are missing.
 */
#include "document/DemoLayout.h"

#include <algorithm>
#include <vector>

#include "app/DemoStudy.h"
#include "document/VelmoraDoc.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "model/Observer.h"

bool ShowDemoReadingLayout(CVelmoraDoc& document) {
    CDicomContainer* container = document.GetContainer();
    if (!container)
        return false;
    std::vector<CDicomSeries*> current;
    std::vector<CDicomSeries*> prior;
    for (const auto& patient : container->GetPatients()) {
        // Only the demo patient counts; studies with other ids under that patient are ignored by
        // the lookup below.
        if (patient->GetPatientId() != kDemoHeadPatientId)
            continue;
        for (const auto& study : patient->GetStudies()) {
            const std::wstring id = study->GetStudyId();
            auto* target = id == kDemoCurrentStudyId ? &current : id == kDemoPriorStudyId ? &prior : nullptr;
            if (target)
                for (const auto& series : study->GetSeriesCollection())
                    target->push_back(series.get());
        }
    }
    // Sorting by series number makes "the first three" and "the front of prior" the
    // lowest-numbered series, whatever order the container holds them in.
    const auto byNumber = [](CDicomSeries* a, CDicomSeries* b) {
        return a->GetSeriesNumber() < b->GetSeriesNumber();
    };
    std::sort(current.begin(), current.end(), byNumber);
    std::sort(prior.begin(), prior.end(), byNumber);
    // Four viewports need three current series and one prior series.
    if (current.size() < 3 || prior.empty())
        return false;
    std::vector<CDicomSeries*> shown(current.begin(), current.begin() + 3);
    shown.push_back(prior.front());
    CDCMImageObject* first = shown.front()->GetImage(0, true);
    if (!first)
        return false;
    document.SetCurrentObject(first);
    document.GetLayout().Fill(first, shown);
    document.SetSyncEnabled(true);
    document.SetLayoutShape(LayoutShape::TwoByTwo, false);
    // The notification comes after the current object, layout contents, sync and shape are all
    // set, so observers see the finished layout.
    document.NotifyAll(NOTIFY_IMAGE, first);
    return true;
}
