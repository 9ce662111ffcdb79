/*
 * Declares the wx implementation of the document's dialog service; each override shows one modal
 * dialog over the window that Parent returns.
 */
#pragma once

#include "document/DialogService.h"

class wxWindow;

// The document's dialogs as modal wx dialogs over the application's main window.
class CWxDialogService : public IDialogService {
public:
    bool EditWindowing(double& center, double& width) override;
    bool SavePreset(std::wstring& name, double& center, double& width) override;
    bool AskIterations(const std::wstring& title, int& iterations) override;
    bool AskImageSize(int& width, int& height) override;
    bool ShowTags(CDCMImageObject& image) override;
    bool ShowOptions(int page, CVelmoraDoc* document) override;
    bool AskCalibrationLength(float& distance) override;
    bool AskSavePath(std::wstring& path, bool replace) override;
    bool AskPictureExport(const std::shared_ptr<CBaseObject>& root, CPictureExportChoice& choice) override;
    bool AskVideoExport(const std::shared_ptr<CBaseObject>& root, CVideoExportChoice& choice) override;
    bool AskCustomZoom(bool& fitChosen, int& percent, int fitPercent) override;

private:
    // Static and without stored state, so every call looks up the current top window again.
    static wxWindow* Parent();
};
