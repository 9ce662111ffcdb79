#pragma once

#include <string>

#include "export/ExportSummary.h"

class CAvi;
class CBaseObject;
class CImageObject;
class CDicomContainer;
class CDicomPatient;
class CDicomStudy;
class CDicomSeries;

// Writes the display pixels of one image, or of every image of a series, study, patient or of all
// patients, as the frames of one AVI file. Lives for one export.
class CExportAviManager {
public:
    // `codec` is empty (or "dib") for uncompressed frames, otherwise an encoder name CAvi knows.
    CExportAviManager(const std::wstring& outputPath, bool separateFrames, int framesPerSecond,
                      const std::wstring& codec = L"");
    virtual ~CExportAviManager() = default;

    // Creates the file's folder when needed and writes what `source` selects in a loaded container;
    // any other object is written as an image. True only when every selected image went into a
    // finished file; a file that could not be finished leaves any old one as it was. Images loaded
    // only for the video are released once written.
    bool Export(int source, CBaseObject* object);

    // How many video frames the last Export wrote.
    int GetWrittenFrames() const { return writtenFrames; }
    // What the last Export wrote and skipped.
    const CExportSummary& GetSummary() const { return summary; }

private:
    // Every frame (with separate frames) or the first; false at the first frame that fails.
    bool WriteImage(CAvi& avi, CImageObject* image);
    // The walks go on past images that fail; false only for a missing node.
    bool WriteSeries(CAvi& avi, CDicomSeries* series);
    bool WriteStudy(CAvi& avi, CDicomStudy* study);
    bool WritePatient(CAvi& avi, CDicomPatient* patient);
    bool WriteAllPatients(CAvi& avi, CDicomContainer* container);

    std::wstring outputPath;
    bool separateFrames;
    int framesPerSecond;
    std::wstring codec;
    int writtenFrames = 0;
    CExportSummary summary;
};
