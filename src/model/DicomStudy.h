#pragma once

#include <memory>
#include <string>

#include "model/BaseObject.h"
#include "model/Collection.h"
#include "model/DicomSeries.h"

class DcmItem;

using DicomSeriesPtr = std::shared_ptr<CDicomSeries>;

// A study of one patient, recognised by its ID, time and date; holds its series by Series Number,
// then in the order met.
class CDicomStudy : public CBaseObject {
public:
    // Reads the study attributes from `dataset` (a data set or a directory record); null leaves them
    // empty.
    explicit CDicomStudy(DcmItem* dataset);

    // Lays the series out as a grid of overview cells and draws them.
    void Draw(std::shared_ptr<CGraphics> graphics) override;

    std::wstring GetStudyDate() const { return studyDate; }
    std::wstring GetStudyTime() const { return studyTime; }
    std::wstring GetStudyId() const { return studyId; }
    std::wstring GetModality() const { return modality; }
    std::wstring GetStudyDescription() const { return studyDescription; }
    // Equal ID, time and date; description and modality do not count.
    bool IsSameStudy(const CDicomStudy* other) const;
    // The text the browser shows for this study.
    std::wstring GetLabel() const;

    size_t GetSeriesCount() const { return series.GetCount(); }
    CDicomSeries* GetSeries(size_t index) const;
    TCollection<DicomSeriesPtr>& GetSeriesCollection() { return series; }
    // The first series that is the same as `candidate`, or `candidate` itself after placing it after
    // every series of a lower or equal Series Number (series without one go last).
    DicomSeriesPtr FindOrAddSeries(const DicomSeriesPtr& candidate);

private:
    std::wstring studyDate;
    std::wstring studyTime;
    std::wstring studyId;
    std::wstring modality;
    std::wstring studyDescription;
    TCollection<DicomSeriesPtr> series;
};
