#include "export/ExportImageManager.h"

#include <wx/image.h>

#include "imaging/DCMImageObject.h"
#include "imaging/ImageObject.h"
#include "imaging/PictureWriter.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/PictureFormats.h"

namespace {

std::wstring WithoutSeparators(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text)
        if (c != L'\0' && !IsPathSeparator(c))
            result += c;
    return result;
}

} // namespace

std::wstring MakeSafeFolderName(const std::wstring& name) {
    const std::wstring safe = WithoutSeparators(name);
    if (safe == L"." || safe == L"..")
        return L"_";
    return safe;
}

CExportImageManager::CExportImageManager(const std::wstring& extension, const std::wstring& folder,
                                         bool separateFrames, bool subFolders)
    : extension(extension), folder(AddTrailingBackslash(folder)), separateFrames(separateFrames),
      subFolders(subFolders) {}

bool CExportImageManager::Export(int source, CBaseObject* object) {
    if (!object)
        return false;
    if (object->GetKind() != KIND_CONTAINER) {
        if (!object->IsImage())
            return false;
        return ExportImage(static_cast<CImageObject*>(object), folder);
    }
    auto* container = static_cast<CDicomContainer*>(object);
    switch (source) {
    case EXPORT_CURRENT_IMAGE:
        return ExportImage(container->GetCurrentImage(), folder);
    case EXPORT_CURRENT_SERIES:
        return ExportSeries(container->GetCurrentSeries(), folder);
    case EXPORT_CURRENT_STUDY:
        return ExportStudy(container->GetCurrentStudy(), folder);
    case EXPORT_CURRENT_PATIENT:
        return ExportPatient(container->GetCurrentPatient(), folder);
    case EXPORT_ALL_PATIENTS:
        return ExportAllPatients(container, folder);
    default:
        return false;
    }
}

bool CExportImageManager::ExportAllPatients(CDicomContainer* container, const std::wstring& target) {
    if (!container)
        return false;
    for (const auto& patient : container->GetPatients())
        ExportPatient(patient.get(), target);
    return true;
}

bool CExportImageManager::ExportPatient(CDicomPatient* patient, const std::wstring& target) {
    if (!patient)
        return false;
    std::wstring path = target;
    if (subFolders)
        path += MakeSafeFolderName(L"Patient-" + patient->GetPatientId()) + kPathSeparator;
    for (const auto& study : patient->GetStudies())
        ExportStudy(study.get(), path);
    return true;
}

bool CExportImageManager::ExportStudy(CDicomStudy* study, const std::wstring& target) {
    if (!study)
        return false;
    std::wstring path = target;
    if (subFolders)
        path += MakeSafeFolderName(L"Study-" + study->GetStudyId() + L"[" + study->GetStudyDate() + L"]") +
                kPathSeparator;
    for (const auto& series : study->GetSeriesCollection())
        ExportSeries(series.get(), path);
    return true;
}

bool CExportImageManager::ExportSeries(CDicomSeries* series, const std::wstring& target) {
    if (!series)
        return false;
    std::wstring path = target;
    if (subFolders)
        path += MakeSafeFolderName(L"Series-" + std::to_wstring(series->GetSeriesNumber()) + L"-" +
                                   series->GetSeriesDescription()) +
                kPathSeparator;
    if (!DirectoryExists(path) && !CreateDirectories(path))
        return false;
    for (size_t i = 0; i < series->GetImageCount(); ++i)
        ExportImage(series->GetImage(i, true), path);
    return true;
}

bool CExportImageManager::ExportImage(CImageObject* image, const std::wstring& target) {
    if (!image || GetFormatIdentifier(extension) == 0)
        return false;
    // The name is a file name already; a separator in it could only redirect the file.
    const std::wstring stem = target + WithoutSeparators(RemoveExtension(image->GetName()));
    if (image->GetKind() == KIND_DICOM_IMAGE && separateFrames) {
        auto* dicom = static_cast<CDCMImageObject*>(image);
        int written = 0;
        bool failed = false;
        const int count = dicom->GetFrameCount();
        for (int i = 0; i < count; ++i) {
            BitmapPtr bitmap = dicom->GetBitmap(i);
            if (!bitmap)
                continue;
            if (SavePicture(*bitmap, stem + L"-Frame" + std::to_wstring(i + 1) + extension))
                ++written;
            else
                failed = true;
        }
        return written > 0 && !failed;
    }
    BitmapPtr bitmap = image->GetBitmap(0);
    if (!bitmap || !bitmap->IsOk())
        return false;
    return SavePicture(*bitmap, stem + extension);
}

bool CExportImageManager::SavePicture(const wxImage& bitmap, const std::wstring& path) const {
    int bitmapType = 0;
    // A format without a writer among the picture handlers (WMF) writes nothing.
    if (GetFormatIdentifier(extension) == 0 || GetEncoderClsid(GetFormatMimeType(extension), bitmapType) < 0)
        return false;
    return WritePictureFile(bitmap, path);
}
