/*
 * Gathers the images an export selects into a plan and writes their pixels, one DIB a frame, into
 * a single CAvi. Plan resets the state of any earlier run and walks the selected node of the
 * container. DetachPlan and WritePlan both go through OpenFile, so whichever runs first creates
 * the file, and it is created only once. DetachPlan also gets the encoder choice and marks images
 * as skipped while that choice is cancelled. WritePlan feeds each planned image through
 * WriteFrames, then closes the file and counts its frames into the summary.
 */
#include "export/ExportAviManager.h"

#include "export/Avi.h"
#include "export/ExportImageManager.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "model/Progress.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/TaskControl.h"

CExportAviManager::CExportAviManager(const std::wstring& outputPath, bool separateFrames, int framesPerSecond,
                                     const std::wstring& codec)
    : outputPath(outputPath), separateFrames(separateFrames), framesPerSecond(framesPerSecond), codec(codec) {
}

CExportAviManager::~CExportAviManager() = default;

bool CExportAviManager::Export(int source, CBaseObject* object) {
    return Plan(source, object) && WritePlan();
}

// Every field an earlier run left is reset, the open file included, so the result of WritePlan
// rests only on this plan.
bool CExportAviManager::Plan(int source, CBaseObject* object) {
    writtenFrames = 0;
    summary.Clear();
    plan.clear();
    avi.reset();
    openFailed = false;
    bool found = false;
    if (!object) {
        summary.Fail(L"nothing is loaded");
    } else if (object->GetKind() == KIND_CONTAINER) {
        auto* container = static_cast<CDicomContainer*>(object);
        switch (source) {
        case EXPORT_CURRENT_IMAGE:
            PlanImage(container->GetCurrentImage(), false);
            // A null current image was reported by PlanImage and left out of the plan, so found is
            // false and Export writes nothing.
            found = container->GetCurrentImage() != nullptr;
            break;
        case EXPORT_CURRENT_SERIES:
            found = PlanSeries(container->GetCurrentSeries());
            break;
        case EXPORT_CURRENT_STUDY:
            found = PlanStudy(container->GetCurrentStudy());
            break;
        case EXPORT_CURRENT_PATIENT:
            found = PlanPatient(container->GetCurrentPatient());
            break;
        case EXPORT_ALL_PATIENTS:
            // This returns true even for a container with no patients; the plan is then empty, and
            // WritePlan fails at Close, which refuses a file with no frame.
            found = PlanAllPatients(container);
            break;
        default:
            summary.Fail(L"unknown source");
            break;
        }
    } else if (object->IsImage()) {
        PlanImage(static_cast<CImageObject*>(object), false);
        found = true;
    } else {
        summary.Fail(L"nothing to export");
    }
    planFound = found;
    return found;
}

void CExportAviManager::PlanImage(CImageObject* image, bool ofSeries) {
    // A missing image is recorded as a failure and not planned, so the writer never receives a
    // null image.
    if (!image) {
        summary.Fail(L"there is no current image");
        return;
    }
    CPlannedImage planned;
    planned.image = image;
    planned.ofSeries = ofSeries;
    plan.push_back(std::move(planned));
}

bool CExportAviManager::PlanSeries(CDicomSeries* series) {
    if (!series)
        return false;
    for (size_t i = 0; i < series->GetImageCount(); ++i)
        PlanImage(series->GetImage(i, false), true);
    return true;
}

bool CExportAviManager::PlanStudy(CDicomStudy* study) {
    if (!study)
        return false;
    for (const auto& series : study->GetSeriesCollection())
        PlanSeries(series.get());
    return true;
}

bool CExportAviManager::PlanPatient(CDicomPatient* patient) {
    if (!patient)
        return false;
    for (const auto& study : patient->GetStudies())
        PlanStudy(study.get());
    return true;
}

bool CExportAviManager::PlanAllPatients(CDicomContainer* container) {
    for (const auto& patient : container->GetPatients())
        PlanPatient(patient.get());
    return true;
}

bool CExportAviManager::OpenFile() {
    if (avi)
        return true;
    if (openFailed)
        return false;
    // openFailed is set before any step and cleared only on success, so after one failure later
    // calls return false at once, without a second entry in the summary.
    openFailed = true;
    const std::wstring folder = GetFolder(outputPath, kPathSeparator);
    // The folder step is skipped when GetFolder returns the path unchanged, and an existing folder
    // is not created again.
    if (folder != outputPath && !DirectoryExists(folder) && !CreateDirectories(folder)) {
        summary.Fail(L"cannot create the folder " + folder);
        return false;
    }
    auto file = std::make_unique<CAvi>(outputPath, framesPerSecond, codec);
    // A CAvi whose Open failed is dropped, so avi is non-null only for an open file.
    if (!file->Open()) {
        summary.Fail(file->GetError());
        return false;
    }
    avi = std::move(file);
    openFailed = false;
    return true;
}

int CExportAviManager::FramesOf(CImageObject* image) const {
    // A null from AsDicomImage counts as one frame, as does any image when separate frames are
    // off; a frame count of 0 is reported by WriteFrames as a skip.
    CDCMImageObject* dicom = separateFrames ? AsDicomImage(image) : nullptr;
    return dicom ? dicom->GetFrameCount() : 1;
}

void CExportAviManager::DetachPlan() {
    // ChooseCodec needs the CAvi, so the file is created before any image is taken.
    if (!OpenFile())
        return;
    bool encoderChosen = false;
    CFreshRenderTaker taker;
    for (CPlannedImage& planned : plan) {
        if (planned.detached)
            continue;
        // The encoder is chosen here, where a dialog may be shown; a cancelled choice skips the image.
        if (!encoderChosen && !(encoderChosen = avi->ChooseCodec())) {
            planned.detached = true;
            planned.name = planned.image->GetName();
            planned.noEncoder = true;
            continue;
        }
        // Frames are rendered with CreateDIB, the DIB form AddFrame takes, and counted through
        // FramesOf, as WritePlanned counts them.
        planned.Detach(
            taker, [this](CImageObject* image) { return FramesOf(image); },
            [](CImageObject* image, int frame) { return image->CreateDIB(frame); });
    }
}

bool CExportAviManager::WritePlan(CTaskControl* control) {
    // Loading reports progress; this may run off the window's thread, whose gauge is the task's.
    CScopedSilentProgress silent;
    // Opens the file here when DetachPlan was not called; if opening fails, this returns before
    // Close, with the reason already in the summary.
    if (!OpenFile())
        return false;
    // A file that failed to write (a full disk) takes no more frames.
    WriteEachPlanned(
        plan, control, summary, [this](const CPlannedImage& planned) { WritePlanned(planned); },
        [this] { return avi->IsBroken(); });
    // Close runs even after a cancel or a broken file, so the frames written so far are kept when
    // it succeeds.
    const bool finished = avi->Close();
    if (!finished)
        summary.Fail(avi->GetError());
    // Frames of a file that could not be finished were not written.
    writtenFrames = finished ? avi->GetFrameCount() : 0;
    // The summary counts video frames, not images: an image written with 12 separate frames adds
    // 12.
    for (int i = 0; i < writtenFrames; ++i)
        summary.CountWritten();
    avi.reset();
    return planFound && finished && summary.IsComplete();
}

void CExportAviManager::WritePlanned(const CPlannedImage& planned) {
    // An image whose encoder choice was cancelled is reported under the name taken in DetachPlan
    // and gets no frame.
    if (planned.noEncoder) {
        summary.Skip(planned.name, L"no encoder was chosen");
        return;
    }
    planned.Write([this](CImageObject* image) { return FramesOf(image); },
                  [](CImageObject* image, int frame) { return image->CreateDIB(frame); },
                  [this](const std::wstring& name, int count, const auto& frame, const auto& noPicture) {
                      // The result of WriteFrames is not used; its failures reach the summary
                      // through its Skip calls.
                      WriteFrames(name, count, frame, noPicture);
                  });
}

// Frames that AddFrame took before a failing one stay in the file, yet the image is reported as
// skipped with the reason of that frame. For example, with a count of 3 and an empty second DIB,
// frame 0 is in the video and frames 1 and 2 are not.
bool CExportAviManager::WriteFrames(const std::wstring& name, int count,
                                    const std::function<PackedDib(int)>& frame,
                                    const std::function<std::wstring()>& noPicture) {
    if (count == 0) {
        summary.Skip(name, noPicture());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const PackedDib dib = frame(i);
        if (dib.empty()) {
            summary.Skip(name, noPicture());
            return false;
        }
        if (!avi->AddFrame(dib)) {
            summary.Skip(name, avi->GetError());
            return false;
        }
    }
    return true;
}
