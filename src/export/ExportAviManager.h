#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/ExportPlan.h"
#include "export/ExportSummary.h"
#include "imaging/PackedDib.h"

class CAvi;
class CBaseObject;
class CImageObject;
class CDicomContainer;
class CDicomPatient;
class CDicomStudy;
class CDicomSeries;
class CTaskControl;

// Writes the display pixels of one image, or of every image of a series, study, patient or of all
// patients, as the frames of one AVI file. Lives for one export.
class CExportAviManager {
public:
    // `codec` is empty (or "dib") for uncompressed frames, otherwise an encoder name CAvi knows.
    CExportAviManager(const std::wstring& outputPath, bool separateFrames, int framesPerSecond,
                      const std::wstring& codec = L"");
    virtual ~CExportAviManager();

    // Creates the file's folder when needed and writes what `source` selects in a loaded container;
    // any other object is written as an image. True only when every selected image went into a
    // finished file; a file that could not be finished leaves any old one as it was. Images loaded
    // only for the video are released once written.
    bool Export(int source, CBaseObject* object);

    // Export in steps, so that the writing can run off the thread that owns the document, as the
    // picture export does: Plan lists what `source` selects, writing nothing. DetachPlan, on the
    // document's thread, creates the file, asks for the encoder (again for each image while it is
    // cancelled; such an image is skipped) and takes what each image shows now. WritePlan writes the
    // frames, a step of `control` an image; once `control` is cancelled it stops between images and
    // finishes the file with the frames written. Without DetachPlan it renders the document's own
    // images, as Export does.
    bool Plan(int source, CBaseObject* object);
    void DetachPlan();
    bool WritePlan(CTaskControl* control = nullptr);
    size_t GetPlannedCount() const { return plan.size(); }

    // How many video frames the last Export wrote.
    int GetWrittenFrames() const { return writtenFrames; }
    // What the last Export wrote and skipped.
    const CExportSummary& GetSummary() const { return summary; }

private:
    // One image an export writes.
    struct CPlannedImage : TPlannedImage<PackedDib> {
        bool noEncoder = false; // the encoder choice was cancelled for this image
    };

    void PlanImage(CImageObject* image, bool ofSeries);
    // The walks; false only for a missing node.
    bool PlanSeries(CDicomSeries* series);
    bool PlanStudy(CDicomStudy* study);
    bool PlanPatient(CDicomPatient* patient);
    bool PlanAllPatients(CDicomContainer* container);
    // Creates the folder and opens the file once; false, with the reason in the summary, when either
    // fails.
    bool OpenFile();
    void WritePlanned(const CPlannedImage& planned);
    // Every frame (with separate frames) or the first; `count` frames, false at the first that fails.
    bool WriteFrames(const std::wstring& name, int count, const std::function<PackedDib(int)>& frame,
                     const std::function<std::wstring()>& noPicture);
    // How many frames of `image` a video takes: all of them with separate frames, else one.
    int FramesOf(CImageObject* image) const;

    std::wstring outputPath;
    bool separateFrames;
    int framesPerSecond;
    std::wstring codec;
    int writtenFrames = 0;
    CExportSummary summary;
    std::vector<CPlannedImage> plan;
    bool planFound = false;
    std::unique_ptr<CAvi> avi;
    bool openFailed = false;
};
