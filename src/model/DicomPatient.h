#pragma once

#include <memory>
#include <string>

#include "model/BaseObject.h"
#include "model/Collection.h"
#include "model/DicomStudy.h"

class DcmItem;

using DicomStudyPtr = std::shared_ptr<CDicomStudy>;

// A patient, recognised by name, sex, birth date, ID and age; holds its studies in the order met.
class CDicomPatient : public CBaseObject {
public:
    // Reads the patient attributes from `dataset` (a data set or a directory record); null leaves
    // them empty.
    explicit CDicomPatient(DcmItem* dataset);

    void Draw(std::shared_ptr<CGraphics>) override {}

    std::wstring GetPatientName() const { return patientName; }
    std::wstring GetPatientSex() const { return patientSex; }
    std::wstring GetBirthDate() const { return birthDate; }
    std::wstring GetPatientId() const { return patientId; }
    std::wstring GetPatientAge() const { return patientAge; }
    // Sex exactly "M" or "m" / "F" or "f"; they choose the patient's picture in the browser.
    bool IsMale() const { return patientSex == L"M" || patientSex == L"m"; }
    bool IsFemale() const { return patientSex == L"F" || patientSex == L"f"; }
    // Equal name, sex, birth date, ID and age, compared exactly.
    bool IsSamePatient(const CDicomPatient* other) const;
    // The text the browser shows for this patient.
    std::wstring GetLabel() const;

    size_t GetStudyCount() const { return studies.GetCount(); }
    CDicomStudy* GetStudy(size_t index) const;
    TCollection<DicomStudyPtr>& GetStudies() { return studies; }
    // The first study that is the same as `candidate`, or `candidate` itself after appending it.
    DicomStudyPtr FindOrAddStudy(const DicomStudyPtr& candidate);

private:
    std::wstring patientName;
    std::wstring patientSex;
    std::wstring birthDate;
    std::wstring patientId;
    std::wstring patientAge;
    TCollection<DicomStudyPtr> studies;
};
