/*
 * Writes the display pixels of the selected images as picture files in the format that extension
 * names: one file per image or, with separate frames, one per frame of a DICOM image. Plan records
 * each image with its target folder; with subFolders, a patient, a study and a series folder,
 * built from their identifiers, nest under the base folder. DetachPlan may take the pictures on
 * the document's thread, and WritePlan then saves each through WritePictures and SavePicture.
 * usedStems holds every stem written in one run, so two images with the same name in one folder
 * get distinct files.
 */
#include "export/ExportImageManager.h"

#include <memory>

#include "export/ExportPlan.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
#include "imaging/PictureWriter.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "model/Progress.h"
#include "picture/Picture.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/PictureFormats.h"
#include "util/ReplacementFile.h"
#include "util/TaskControl.h"

namespace {

// Drops NUL characters and every character IsPathSeparator accepts, so a name taken from the data
// adds at most one path component.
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
    // After stripping, a name of exactly . or .. would point at the folder itself or at its
    // parent, so either becomes _.
    if (safe == L"." || safe == L"..")
        return L"_";
    return safe;
}

CExportImageManager::CExportImageManager(const std::wstring& extension, const std::wstring& folder,
                                         bool separateFrames, bool subFolders)
    : extension(extension), folder(AddTrailingBackslash(folder)), separateFrames(separateFrames),
      subFolders(subFolders) {}

bool CExportImageManager::Export(int source, CBaseObject* object) {
    return Plan(source, object) && WritePlan();
}

bool CExportImageManager::Plan(int source, CBaseObject* object) {
    summary.Clear();
    // Stems are unique only within one run; the set of used stems starts empty with each plan.
    usedStems.clear();
    plan.clear();
    bool found = false;
    if (!object) {
        summary.Fail(L"nothing is loaded");
    } else if (object->GetKind() != KIND_CONTAINER) {
        // A non-null object that is an image is always planned, since PlanImage returns true for a
        // non-null image; any other object fails the plan.
        found = object->IsImage() && PlanImage(static_cast<CImageObject*>(object), folder);
        if (!object->IsImage())
            summary.Fail(L"nothing to export");
    } else {
        auto* container = static_cast<CDicomContainer*>(object);
        switch (source) {
        case EXPORT_CURRENT_IMAGE:
            // Unlike in the AVI export, a missing current image is planned as a null entry and
            // makes found false, so Export writes nothing; when WritePlan is called directly,
            // WritePlanned reports the entry.
            found = PlanImage(container->GetCurrentImage(), folder);
            break;
        case EXPORT_CURRENT_SERIES:
            found = PlanSeries(container->GetCurrentSeries(), folder);
            break;
        case EXPORT_CURRENT_STUDY:
            found = PlanStudy(container->GetCurrentStudy(), folder);
            break;
        case EXPORT_CURRENT_PATIENT:
            found = PlanPatient(container->GetCurrentPatient(), folder);
            break;
        case EXPORT_ALL_PATIENTS:
            found = PlanAllPatients(container, folder);
            break;
        default:
            summary.Fail(L"unknown source");
            break;
        }
    }
    planFound = found;
    return found;
}

bool CExportImageManager::PlanAllPatients(CDicomContainer* container, const std::wstring& target) {
    if (!container)
        return false;
    for (const auto& patient : container->GetPatients())
        PlanPatient(patient.get(), target);
    return true;
}

bool CExportImageManager::PlanPatient(CDicomPatient* patient, const std::wstring& target) {
    if (!patient)
        return false;
    std::wstring path = target;
    if (subFolders)
        path += MakeSafeFolderName(L"Patient-" + patient->GetPatientId()) + kPathSeparator;
    for (const auto& study : patient->GetStudies())
        PlanStudy(study.get(), path);
    return true;
}

bool CExportImageManager::PlanStudy(CDicomStudy* study, const std::wstring& target) {
    if (!study)
        return false;
    std::wstring path = target;
    if (subFolders)
        path += MakeSafeFolderName(L"Study-" + study->GetStudyId() + L"[" + study->GetStudyDate() + L"]") +
                kPathSeparator;
    for (const auto& series : study->GetSeriesCollection())
        PlanSeries(series.get(), path);
    return true;
}

bool CExportImageManager::PlanSeries(CDicomSeries* series, const std::wstring& target) {
    if (!series)
        return false;
    std::wstring path = target;
    if (subFolders)
        path += MakeSafeFolderName(L"Series-" + std::to_wstring(series->GetSeriesNumber()) + L"-" +
                                   series->GetSeriesDescription()) +
                kPathSeparator;
    for (size_t i = 0; i < series->GetImageCount(); ++i)
        PlanImage(series->GetImage(i, false), path, true);
    return true;
}

bool CExportImageManager::PlanImage(CImageObject* image, const std::wstring& target, bool ofSeries) {
    CPlannedImage planned;
    planned.image = image;
    planned.ofSeries = ofSeries;
    planned.folder = target;
    plan.push_back(std::move(planned));
    // The entry is pushed even for a null image; the return value only tells the caller whether
    // there was an image.
    return image != nullptr;
}

std::wstring CExportImageManager::UniqueStem(const std::wstring& stem) {
    std::wstring unique = stem;
    // insert().second is false for a stem already used, so the loop appends -2, -3 and so on until
    // one is free. For example, a stem S used twice gives S, then S-2; stems in different folders
    // differ already and get no suffix.
    for (int n = 2; !usedStems.insert(unique).second; ++n)
        unique = stem + L"-" + std::to_wstring(n);
    return unique;
}

int CExportImageManager::FramesOf(CImageObject* image) const {
    CDCMImageObject* dicom = separateFrames ? AsDicomImage(image) : nullptr;
    // A result of -1 means one picture with no frame suffix, while 0 or more means that many
    // pictures, one per frame. A non-DICOM image, or separateFrames off, gives -1.
    return dicom ? dicom->GetFrameCount() : -1;
}

void CExportImageManager::DetachPlan() {
    CFreshRenderTaker taker;
    // Null entries are left for WritePlanned to report, and entries detached by an earlier call
    // are not taken again.
    for (CPlannedImage& planned : plan)
        if (planned.image && !planned.detached)
            planned.Detach(
                taker, [this](CImageObject* image) { return FramesOf(image); },
                [](CImageObject* image, int frame) { return image->GetBitmap(frame); });
}

bool CExportImageManager::WritePlan(CTaskControl* control) {
    // Loading reports progress; this may run off the window's thread, whose gauge is the task's.
    CScopedSilentProgress silent;
    WriteEachPlanned(
        plan, control, summary, [this](const CPlannedImage& planned) { WritePlanned(planned); },
        [] { return false; });
    return planFound && summary.IsComplete();
}

void CExportImageManager::WritePlanned(const CPlannedImage& planned) {
    // The null entry planned for a missing current image or series image becomes a failure here.
    if (!planned.image) {
        summary.Fail(L"there is no current image");
        return;
    }
    planned.Write([this](CImageObject* image) { return FramesOf(image); },
                  [](CImageObject* image, int frame) { return image->GetBitmap(frame); },
                  [&](const std::wstring& name, int frames, const auto& picture, const auto& noPicture) {
                      // planned.folder is captured by reference; the lambda runs inside Write,
                      // while planned still lives.
                      WritePictures(name, planned.folder, frames, picture, noPicture);
                  });
}

// Writes the image as it is now into target, outside any plan; its stem still goes through
// usedStems.
bool CExportImageManager::ExportImage(CImageObject* image, const std::wstring& target) {
    if (!image) {
        summary.Fail(L"there is no current image");
        return false;
    }
    return WritePictures(
        image->GetName(), target, FramesOf(image), [&](int frame) { return image->GetBitmap(frame); },
        [&] { return NoPictureReason(image); });
}

bool CExportImageManager::WritePictures(const std::wstring& name, const std::wstring& target, int frames,
                                        const std::function<BitmapPtr(int)>& picture,
                                        const std::function<std::wstring()>& noPicture) {
    // An extension without a known format refuses the image before a stem is reserved, so no name
    // is used up.
    if (GetFormatIdentifier(extension) == 0) {
        summary.Skip(name, L"format refused");
        return false;
    }
    // The name is a file name already; a separator in it could only redirect the file.
    const std::wstring stem = UniqueStem(target + WithoutSeparators(RemoveExtension(name)));
    std::wstring reason;
    // For example, stem S, extension .png and three frames give S-Frame1.png to S-Frame3.png,
    // numbered from 1; a frame without a bitmap gets no file and no report.
    if (frames >= 0) {
        int written = 0;
        bool failed = false;
        for (int i = 0; i < frames; ++i) {
            BitmapPtr bitmap = picture(i);
            if (!bitmap)
                continue;
            if (SavePicture(*bitmap, stem + L"-Frame" + std::to_wstring(i + 1) + extension, reason)) {
                ++written;
                summary.CountWritten();
            } else {
                failed = true;
            }
        }
        // A failed frame does not stop the others, and the ones saved are still counted. The image
        // is reported once, with the reason of the last failed save, and the result is false. Only
        // when no frame had a bitmap does noPicture give the reason.
        if (failed || written == 0)
            summary.Skip(name, failed ? reason : noPicture());
        return written > 0 && !failed;
    }
    // Without separate frames, only frame 0 is taken, and it must also pass IsOk.
    BitmapPtr bitmap = picture(0);
    if (!bitmap || !bitmap->IsOk()) {
        summary.Skip(name, noPicture());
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
    // Each picture's folder is created when that picture is saved, so a planned subfolder exists
    // only once a picture goes into it; the check is skipped when GetFolder returns the path
    // unchanged.
    if (pictureFolder != path && !DirectoryExists(pictureFolder) && !CreateDirectories(pictureFolder)) {
        reason = L"cannot create the folder " + pictureFolder;
        return false;
    }
    // A link or a FIFO planted under the name is left alone: the picture takes the next free name.
    return WritePictureFile(bitmap, AvoidPlantedTarget(path), &reason);
}
