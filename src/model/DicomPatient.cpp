/*
 * Builds a patient node from the patient attributes of a DICOM item and gathers its studies.
 * Records from many files merge into one tree through FindOrAddStudy, which hands back an equal
 * study already held (judged by IsSameStudy) instead of adding a second copy.
 */
#include "model/DicomPatient.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "model/AttributeText.h"
#include "model/CharacterSet.h"

CDicomPatient::CDicomPatient(DcmItem* dataset) : CBaseObject(KIND_PATIENT, 0, L"") {
    if (!dataset)
        return;
    patientName = GetElementText(dataset, DCM_PatientName);
    patientSex = GetElementText(dataset, DCM_PatientSex);
    birthDate = GetFirstValueText(dataset, DCM_PatientBirthDate);
    patientId = GetFirstValueText(dataset, DCM_PatientID);
    patientAge = GetFirstValueText(dataset, DCM_PatientAge);
}

bool CDicomPatient::IsSamePatient(const CDicomPatient* other) const {
    if (other == this)
        return true;
    // A null `other` is never the same patient; values compare exactly, so names that differ only
    // in case are different patients.
    return other && patientName == other->patientName && patientSex == other->patientSex &&
           birthDate == other->birthDate && patientId == other->patientId && patientAge == other->patientAge;
}

std::wstring CDicomPatient::GetLabel() const {
    return patientName.empty() ? L"No name" : patientName;
}

CDicomStudy* CDicomPatient::GetStudy(size_t index) const {
    return index < studies.GetCount() ? studies[index].get() : nullptr;
}

DicomStudyPtr CDicomPatient::FindOrAddStudy(const DicomStudyPtr& candidate) {
    if (!candidate)
        return candidate;
    // The first equal study wins; callers must go on with the returned pointer, since `candidate`
    // is dropped when a match exists.
    for (const auto& child : studies)
        if (child->IsSameStudy(candidate.get()))
            return child;
    studies.Add(candidate);
    return candidate;
}
