#pragma once

#include <memory>
#include <string>

#include "model/BaseObject.h"

class CCommonImageObject;
class CDicomContainer;
class CTaskControl;

// Turns a path into the root object of a new document: a folder to scan (a path ending in '/' or
// '\'), a DICOMDIR, a single DICOM file or a picture file. Failures the user must see are shown
// through the message service.
class CVLImportFactory {
public:
    // The root for the path, or empty after a message was shown (or after a folder scan was
    // cancelled before it found an image). A folder is scanned through RunTask, so the viewer's
    // window stays alive and can cancel it; a cancelled scan opens what it found.
    std::shared_ptr<CBaseObject> Open(const std::wstring& path);
    // Every DICOM file below the folder, sorted into a hierarchy in the natural order of the paths;
    // empty when there is none. Only the headers are read; images load when first shown. Progress
    // goes to `control` when given (one step per listed file), otherwise to a CProgress. Cancelled
    // through `control`, the scan stops at the next file and returns the files before it in that
    // order (the hierarchy of a smaller folder), or empty when none of them is an image.
    std::shared_ptr<CDicomContainer> ScanFolder(const std::wstring& folder, CTaskControl* control = nullptr);
    // Reads the header of one more DICOM file into an open hierarchy (a study still arriving); false
    // when the file is not a DICOM image.
    bool AddFile(CDicomContainer& container, const std::wstring& path);
    // The hierarchy of a DICOMDIR's records, its images not loaded; empty when the file is not a usable
    // DICOMDIR or has no patient record at its top level.
    std::shared_ptr<CDicomContainer> ReadDicomDir(const std::wstring& path);
    // A one-image hierarchy of a DICOM file, loaded; empty when the file cannot be loaded, with
    // `reason` (when given) set to why when the file is DICOM but cannot be shown.
    std::shared_ptr<CDicomContainer> OpenDicomFile(const std::wstring& path, std::wstring* reason = nullptr);
    // The hierarchy of a ZIP file's DICOM files, DICOMDIR and pictures, read from a private folder the
    // archive is extracted into (under bounds) as long as the hierarchy lives; empty after telling the
    // user why.
    std::shared_ptr<CBaseObject> OpenZip(const std::wstring& path);
    // The picture file as an image; empty when it cannot be read as a picture, with the picture reader's
    // reason in `reason` when given.
    std::shared_ptr<CCommonImageObject> OpenPictureFile(const std::wstring& path,
                                                        std::wstring* reason = nullptr);

    // How many threads read headers during a folder scan (at least 1; 2 by default). The hierarchy is
    // the same whatever the count.
    void SetScanThreadCount(unsigned count) { scanThreads = count ? count : 1; }
    unsigned GetScanThreadCount() const { return scanThreads; }

private:
    unsigned scanThreads = 2;
};

// The process-wide import factory, created on first use.
std::shared_ptr<CVLImportFactory> GetImportFactory();
