#include "export/ExportImageManager.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
#include "imaging/PictureWriter.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "picture/Picture.h"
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
    summary.Clear();
    usedStems.clear();
    bool found = false;
    if (!object) {
        summary.Fail(L"nothing is loaded");
    } else if (object->GetKind() != KIND_CONTAINER) {
        found = object->IsImage() && ExportImage(static_cast<CImageObject*>(object), folder);
        if (!object->IsImage())
            summary.Fail(L"nothing to export");
    } else {
        auto* container = static_cast<CDicomContainer*>(object);
        switch (source) {
        case EXPORT_CURRENT_IMAGE:
            found = ExportImage(container->GetCurrentImage(), folder);
            break;
        case EXPORT_CURRENT_SERIES:
            found = ExportSeries(container->GetCurrentSeries(), folder);
            break;
        case EXPORT_CURRENT_STUDY:
            found = ExportStudy(container->GetCurrentStudy(), folder);
            break;
        case EXPORT_CURRENT_PATIENT:
            found = ExportPatient(container->GetCurrentPatient(), folder);
            break;
        case EXPORT_ALL_PATIENTS:
            found = ExportAllPatients(container, folder);
            break;
        default:
            summary.Fail(L"unknown source");
            break;
        }
    }
    return found && summary.IsComplete();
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
    for (size_t i = 0; i < series->GetImageCount(); ++i) {
        CDCMImageObject* image = series->GetImage(i, false);
        const bool wasLoaded = image && image->IsValid();
        ExportImage(series->GetImage(i, true), path);
        // Memory stays flat over a long series: what was loaded only to be written goes again.
        if (image && !wasLoaded)
            image->ReleaseRendering();
    }
    return true;
}

namespace {

// Why an image gave no picture.
std::wstring NoPictureReason(CImageObject* image) {
    if (CDCMImageObject* dicom = AsDicomImage(image)) {
        DcmDataset* dataset = dicom->GetDataset();
        if (dataset && !dataset->tagExistsWithValue(DCM_PixelData))
            return L"no pixel data";
    }
    return L"cannot be decoded";
}

} // namespace

std::wstring CExportImageManager::UniqueStem(const std::wstring& stem) {
    std::wstring unique = stem;
    for (int n = 2; !usedStems.insert(unique).second; ++n)
        unique = stem + L"-" + std::to_wstring(n);
    return unique;
}

bool CExportImageManager::ExportImage(CImageObject* image, const std::wstring& target) {
    if (!image) {
        summary.Fail(L"there is no current image");
        return false;
    }
    const std::wstring name = image->GetName();
    if (GetFormatIdentifier(extension) == 0) {
        summary.Skip(name, L"format refused");
        return false;
    }
    // The name is a file name already; a separator in it could only redirect the file.
    const std::wstring stem = UniqueStem(target + WithoutSeparators(RemoveExtension(name)));
    std::wstring reason;
    if (CDCMImageObject* dicom = separateFrames ? AsDicomImage(image) : nullptr) {
        int written = 0;
        bool failed = false;
        const int count = dicom->GetFrameCount();
        for (int i = 0; i < count; ++i) {
            BitmapPtr bitmap = dicom->GetBitmap(i);
            if (!bitmap)
                continue;
            if (SavePicture(*bitmap, stem + L"-Frame" + std::to_wstring(i + 1) + extension, reason)) {
                ++written;
                summary.CountWritten();
            } else {
                failed = true;
            }
        }
        if (failed || written == 0)
            summary.Skip(name, failed ? reason : NoPictureReason(image));
        return written > 0 && !failed;
    }
    BitmapPtr bitmap = image->GetBitmap(0);
    if (!bitmap || !bitmap->IsOk()) {
        summary.Skip(name, NoPictureReason(image));
        return false;
    }
    if (!SavePicture(*bitmap, stem + extension, reason)) {
        summary.Skip(name, reason);
        return false;
    }
    summary.CountWritten();
    return true;
}

bool CExportImageManager::SavePicture(const CPicture& bitmap, const std::wstring& path,
                                      std::wstring& reason) const {
    int format = 0;
    // A format without a writer among the picture handlers (WMF) writes nothing.
    if (GetFormatIdentifier(extension) == 0 || GetEncoderClsid(GetFormatMimeType(extension), format) < 0) {
        reason = L"format refused";
        return false;
    }
    const std::wstring pictureFolder = ::GetFolder(path, kPathSeparator);
    if (pictureFolder != path && !DirectoryExists(pictureFolder) && !CreateDirectories(pictureFolder)) {
        reason = L"cannot create the folder " + pictureFolder;
        return false;
    }
    return WritePictureFile(bitmap, path, &reason);
}
