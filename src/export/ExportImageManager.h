#pragma once

#include <set>
#include <string>

#include "export/ExportSummary.h"

class CPicture;
class CBaseObject;
class CImageObject;
class CDicomContainer;
class CDicomPatient;
class CDicomStudy;
class CDicomSeries;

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
    // False without an image, for an extension outside the format table, without a picture of the
    // frame, or when a file could not be written. With separate frames, frames without a picture are
    // skipped, and at least one frame must be written. Each failure is added to the summary.
    bool ExportImage(CImageObject* image, const std::wstring& folder);
    // False only when the node is missing; skipped images are in the summary.
    bool ExportSeries(CDicomSeries* series, const std::wstring& folder);
    bool ExportStudy(CDicomStudy* study, const std::wstring& folder);
    bool ExportPatient(CDicomPatient* patient, const std::wstring& folder);
    bool ExportAllPatients(CDicomContainer* container, const std::wstring& folder);

    const std::wstring& GetExtension() const { return extension; }
    const std::wstring& GetFolder() const { return folder; }
    // What the last Export wrote and skipped.
    const CExportSummary& GetSummary() const { return summary; }

private:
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
};

// One folder name made of a fixed prefix and attribute values read from files: the values may not
// add levels or leave the destination, so separators and NULs are dropped, and a name that would
// still be "." or ".." becomes "_".
std::wstring MakeSafeFolderName(const std::wstring& name);
