#include "model/NodeLabel.h"

#include "model/DicomContainer.h"
#include "util/Utf8.h"

std::wstring GetNodeLabel(const CBaseObject* object) {
    if (!object)
        return {};
    switch (object->GetKind()) {
    case KIND_CONTAINER:
        return L"All Patients";
    case KIND_PATIENT:
        return static_cast<const CDicomPatient*>(object)->GetLabel();
    case KIND_STUDY:
        return static_cast<const CDicomStudy*>(object)->GetLabel();
    case KIND_SERIES:
        return static_cast<const CDicomSeries*>(object)->GetLabel();
    case KIND_DICOM_IMAGE:
    case KIND_PICTURE_IMAGE:
        return ReplaceEscapedBytes(object->GetName()); // a file name that is not UTF-8 shows U+FFFD
    default:
        return {};
    }
}
