/*
 * Models a study: reads its attributes from an item, tells equal studies apart by ID, time and
 * date, and keeps its series ordered by Series Number. FindOrAddSeries either returns a series
 * already held that IsSameSeries accepts, or inserts the candidate at its sorted place. Draw hands
 * the series, in that order, to the overview grid.
 */
#include "model/DicomStudy.h"

#include <algorithm>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "model/AttributeText.h"
#include "model/CharacterSet.h"
#include "model/OverviewGrid.h"

CDicomStudy::CDicomStudy(DcmItem* dataset) : CBaseObject(KIND_STUDY, 0, L"") {
    SetBounds(0, 0, 1000, 1000);
    if (!dataset)
        return;
    studyDate = GetElementText(dataset, DCM_StudyDate);
    studyTime = GetFirstValueText(dataset, DCM_StudyTime);
    studyId = GetFirstValueText(dataset, DCM_StudyID);
    modality = GetElementText(dataset, DCM_Modality);
    studyDescription = GetElementText(dataset, DCM_StudyDescription);
}

void CDicomStudy::Draw(std::shared_ptr<CGraphics> graphics) {
    std::vector<CBaseObject*> children;
    for (const auto& child : series)
        children.push_back(child.get());
    DrawOverviewGrid(*this, children, graphics);
}

bool CDicomStudy::IsSameStudy(const CDicomStudy* other) const {
    if (other == this)
        return true;
    // A null `other` is never the same; two studies with all three values empty are the same
    // study.
    return other && studyId == other->studyId && studyTime == other->studyTime &&
           studyDate == other->studyDate;
}

std::wstring CDicomStudy::GetLabel() const {
    // Falls back from description to modality to ID; for example, no description and modality "CT"
    // gives "CT".
    if (!studyDescription.empty())
        return studyDescription;
    if (!modality.empty())
        return modality;
    if (!studyId.empty())
        return studyId;
    return L"No Modality";
}

CDicomSeries* CDicomStudy::GetSeries(size_t index) const {
    return index < series.GetCount() ? series[index].get() : nullptr;
}

DicomSeriesPtr CDicomStudy::FindOrAddSeries(const DicomSeriesPtr& candidate) {
    if (!candidate)
        return candidate;
    for (const auto& child : series)
        if (child->IsSameSeries(candidate.get()))
            return child;
    // By Series Number, then as met; series without a number after those with one.
    auto before = [](const DicomSeriesPtr& a, const DicomSeriesPtr& b) {
        // Numbered series sort before unnumbered ones; within each kind they sort by the number
        // value.
        if (a->HasSeriesNumber() != b->HasSeriesNumber())
            return a->HasSeriesNumber();
        return a->GetSeriesNumber() < b->GetSeriesNumber();
    };
    // upper_bound places the candidate after equal numbers: with 1, 3, 3 held, a new 3 goes last
    // and a new 2 goes between 1 and the first 3.
    series.insert(std::upper_bound(series.begin(), series.end(), candidate, before), candidate);
    return candidate;
}
