#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "export/ExportPlan.h"
#include "export/ExportSummary.h"

class CPicture;
class CTaskControl;
class CBaseObject;
class CImageObject;
class CDicomContainer;
class CDicomPatient;
class CDicomStudy;
class CDicomSeries;
using BitmapPtr = std::shared_ptr<CPicture>;

// Source codes of the export dialogs: what part of the loaded hierarchy is written.
enum ExportSource : int {
    EXPORT_CURRENT_IMAGE = 0,
    EXPORT_CURRENT_SERIES = 1,
    EXPORT_CURRENT_STUDY = 2,
    EXPORT_CURRENT_PATIENT = 3,
    EXPORT_ALL_PATIENTS = 4,
};

// Writes the display pixels of images into picture files: one image, or every image of a series,
// study, patient or of all patients, optionally one file per frame and optionally in a folder per
// patient, study and series. Within one export no two images get one file name (later ones get
// "-2", "-3", ... after their name); folders are made only for pictures that are written; images
// loaded only for the export are released once written. Lives for one export.
class CExportImageManager {
public:
    // `extension` names the format (".png", with its dot, as in the format table); `folder` is the
    // destination and gets a trailing separator when it has none.
    CExportImageManager(const std::wstring& extension, const std::wstring& folder, bool separateFrames,
                        bool subFolders);
    virtual ~CExportImageManager() = default;

    // Exports what `source` selects in a loaded container; any other object is exported as an image.
    // True only when every selected image was written (GetSummary tells what was and why not).
    bool Export(int source, CBaseObject* object);

    // Export in steps, so that the writing can run off the thread that owns the document:
    // Plan lists what `source` selects, in the order Export writes it, writing nothing (false, with
    // the reason in the summary, when there is nothing to export). DetachPlan, on the document's
    // thread, takes what each image shows now: an image that shows its file is rendered afresh from
    // the file under the window it shows; any other (flipped, turned, resized, inverted, filtered, a
    // picture file) is rendered now. WritePlan then writes, a step of `control` an image, and stops
    // between images once `control` is cancelled, keeping what was written. Without DetachPlan it
    // renders the document's own images, as Export does.
    bool Plan(int source, CBaseObject* object);
    void DetachPlan();
    bool WritePlan(CTaskControl* control = nullptr);
    size_t GetPlannedCount() const { return plan.size(); }

    // False without an image, for an extension outside the format table, without a picture of the
    // frame, or when a file could not be written. With separate frames, frames without a picture are
    // skipped, and at least one frame must be written. Each failure is added to the summary.
    bool ExportImage(CImageObject* image, const std::wstring& folder);

    const std::wstring& GetExtension() const { return extension; }
    const std::wstring& GetFolder() const { return folder; }
    // What the last Export wrote and skipped.
    const CExportSummary& GetSummary() const { return summary; }

private:
    // One image an export writes, and where.
    struct CPlannedImage : TPlannedImage<BitmapPtr> {
        std::wstring folder;
    };

    // The walk of Plan, a folder per level when asked; false only when the node is missing.
    bool PlanImage(CImageObject* image, const std::wstring& folder, bool ofSeries = false);
    bool PlanSeries(CDicomSeries* series, const std::wstring& folder);
    bool PlanStudy(CDicomStudy* study, const std::wstring& folder);
    bool PlanPatient(CDicomPatient* patient, const std::wstring& folder);
    bool PlanAllPatients(CDicomContainer* container, const std::wstring& folder);
    void WritePlanned(const CPlannedImage& planned);
    // How many frames of `image` are written: with separate frames those of a DICOM image, else -1
    // (frame 0 alone, as one picture).
    int FramesOf(CImageObject* image) const;
    // Writes one image's pictures: frame 0, or with `frames` at or above 0 each frame of that many.
    bool WritePictures(const std::wstring& name, const std::wstring& folder, int frames,
                       const std::function<BitmapPtr(int)>& picture,
                       const std::function<std::wstring()>& noPicture);
    // Writes with the picture handler of the format's MIME type, creating its folder first; false
    // with the reason when there is none or the write fails.
    bool SavePicture(const CPicture& bitmap, const std::wstring& path, std::wstring& reason) const;
    // `stem` itself, or with "-2", "-3", ... when an earlier image of this export took it.
    std::wstring UniqueStem(const std::wstring& stem);

    std::wstring extension;
    std::wstring folder;
    bool separateFrames;
    bool subFolders;
    std::set<std::wstring> usedStems;
    CExportSummary summary;
    std::vector<CPlannedImage> plan;
    bool planFound = false;
};

// One folder name made of a fixed prefix and attribute values read from files: the values may not
// add levels or leave the destination, so separators and NULs are dropped, and a name that would
// still be "." or ".." becomes "_".
std::wstring MakeSafeFolderName(const std::wstring& name);
