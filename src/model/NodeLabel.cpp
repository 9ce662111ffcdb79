/*
 * Derives the display text of hierarchy nodes and a study title. GetNodeLabel switches on the
 * node's kind and casts to the matching class. Image nodes go through ImageLabel, which shows the
 * Instance Number in place of a file name shaped like a UID when the image has one.
 */
#include "model/NodeLabel.h"

#include <algorithm>
#include <cwctype>

#include "model/DicomContainer.h"
#include "util/Utf8.h"

namespace {

// Whether a file name is a UID (with or without ".dcm"), as archives name the instances they
// hand out: it tells the user nothing.
bool IsUidFileName(std::wstring name) {
    // Only a name longer than the four-character extension can lose it, so a name that is just
    // ".dcm" stays as it is.
    if (name.size() > 4) {
        std::wstring extension = name.substr(name.size() - 4);
        for (auto& c : extension)
            c = static_cast<wchar_t>(std::towlower(c));
        if (extension == L".dcm")
            name.resize(name.size() - 4);
    }
    if (name.empty() || name.size() > 64 || name.front() == L'.' || name.back() == L'.')
        return false;
    size_t dots = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == L'.') {
            // The first character is known not to be a dot, so i - 1 is valid here. A dot after a
            // dot rejects the name: "1..2" fails, while "1.2.3" passes.
            if (name[i - 1] == L'.')
                return false;
            ++dots;
        } else if (name[i] < L'0' || name[i] > L'9')
            return false;
    }
    // At least two dots are needed: "1.2" is refused and "1.2.840" is accepted.
    return dots >= 2;
}

std::wstring ImageLabel(const CBaseObject* image) {
    const std::wstring name = image->GetName();
    if (image->GetKind() == KIND_DICOM_IMAGE && IsUidFileName(name)) {
        const auto& number = static_cast<const CDCMImageObject*>(image)->GetOrderKey().instanceNumber;
        if (number)
            return L"Instance " + std::to_wstring(*number);
    }
    return ReplaceEscapedBytes(name); // a file name that is not UTF-8 shows U+FFFD
}

} // namespace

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
        return ImageLabel(object);
    default:
        return {};
    }
}

std::wstring GetStudyTitle(CDicomContainer& container) {
    CDicomPatient* patient = container.GetPatient(0);
    CDicomStudy* study = patient ? patient->GetStudy(0) : nullptr;
    if (!study)
        return {};
    std::wstring about = study->GetStudyDescription();
    const std::wstring date = study->GetStudyDate();
    // An eight-digit date with no description is reformatted, so "20240601" becomes "2024-06-01".
    // Any other date is shown as it stands, and without a date the study's label is used.
    if (about.empty() && date.size() == 8 &&
        std::all_of(date.begin(), date.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        about = date.substr(0, 4) + L"-" + date.substr(4, 2) + L"-" + date.substr(6, 2);
    if (about.empty())
        about = date.empty() ? study->GetLabel() : date;
    return patient->GetLabel() + L" - " + about;
}
