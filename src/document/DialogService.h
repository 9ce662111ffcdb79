#pragma once

#include <memory>
#include <string>

#include "util/ScopedService.h"

class CBaseObject;
class CDCMImageObject;
class CVelmoraDoc;

// The choices of the picture export dialog, read by the document after OK.
struct CPictureExportChoice {
    int source = 0;             // 0 current image, 1 series, 2 study, 3 patient, 4 all patients
    std::wstring destination;   // the folder, ending with a separator
    std::wstring extension;     // ".jpg" and the like, with the dot
    int format = 3;             // the format key (1 BMP ... 6 WMF)
    bool separateFrames = true; // one file per DICOM frame
    bool subFolders = true;     // a folder tree per patient, study and series
};

// The choices of the video export dialog, read by the document after OK.
struct CVideoExportChoice {
    int source = 0;
    std::wstring outputFile;
    bool separateFrames = true; // "Export each DICOM frame"
    int framesPerSecond = 25;
    bool compress = false;
};

// The modal dialogs a document command (or a tool) needs. The GUI implements them; tests fake them.
// Every method returns true for OK; the in/out values are the dialog's initial and resulting data.
class IDialogService {
public:
    // Option pages of the options dialog.
    static constexpr int kPageGeneral = 0;
    static constexpr int kPageAnimation = 3;
    static constexpr int kPageMeasure = 4;

    virtual ~IDialogService() = default;

    // Edit windowing: filled with the image's window, returns the entered one.
    virtual bool EditWindowing(double& center, double& width) = 0;
    // Save custom preset: filled with the image's window, returns the name, centre and width.
    virtual bool SavePreset(std::wstring& name, double& center, double& width) = 0;
    // Iteration count of a morphological filter; `title` is the dialog caption.
    virtual bool AskIterations(const std::wstring& title, int& iterations) = 0;
    // Image Size: filled with the current size in pixels, returns the new size in pixels.
    virtual bool AskImageSize(int& width, int& height) = 0;
    // The DICOM Tags list of the image's data set.
    virtual bool ShowTags(CDCMImageObject& image) = 0;
    // The options sheet titled "Preferences", opened on `page`, with the document attached (may be null).
    virtual bool ShowOptions(int page, CVelmoraDoc* document) = 0;
    // Calibration: filled with the drawn line's length in millimetres as the image measures it now
    // (0 when the image measures in pixels: the field starts empty), returns the entered length in
    // millimetres, always positive.
    virtual bool AskCalibrationLength(float& distance) = 0;
    // Save file dialog: `path` is the proposed name on entry, the chosen one on return. `replace`
    // picks the title: "Save As" for the document itself, a copy otherwise.
    virtual bool AskSavePath(std::wstring& path, bool replace) = 0;
    // Export dialogs over the document's root object.
    virtual bool AskPictureExport(const std::shared_ptr<CBaseObject>& root, CPictureExportChoice& choice) = 0;
    virtual bool AskVideoExport(const std::shared_ptr<CBaseObject>& root, CVideoExportChoice& choice) = 0;
    // Custom zoom ("Zoom"): `fitChosen` and `percent` (10 to 400) in and out, `fitPercent` the zoom in
    // percent at which the picture fits the window. Cancelled unless a service shows the dialog.
    virtual bool AskCustomZoom(bool& fitChosen, int& percent, int fitPercent) {
        (void)fitChosen;
        (void)percent;
        (void)fitPercent;
        return false;
    }
};

// The process-wide dialog service; never null. Without an installed one every dialog is cancelled
// (command line, tests that do not care).
// Set returns the service it replaced (null for the cancelling one).
IDialogService& GetDialogService();
IDialogService* SetDialogService(IDialogService* service);
using CScopedDialogService = TScopedService<IDialogService*, SetDialogService>;
