/*
 * Serves the document's dialog requests by forwarding each one to the matching dialog's run
 * function, with the application's top window as parent. Every method returns that function's
 * result, and the in/out arguments are handled by those functions.
 */
#include "dialogs/WxDialogService.h"

#include <wx/app.h>

#include "app/VelmoraApp.h"
#include "dialogs/CalibrationDlg.h"
#include "dialogs/CustomZoomDlg.h"
#include "dialogs/DicomTagsDlg.h"
#include "dialogs/ImageSizeDlg.h"
#include "dialogs/IterationDlg.h"
#include "dialogs/OptionDlg.h"
#include "dialogs/WindowingDlg.h"
#include "export/ExportToAviDlg.h"
#include "export/ExportToImagesDlg.h"

wxWindow* CWxDialogService::Parent() {
    // Without an application object there is no top window, and the dialogs get a null parent.
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

bool CWxDialogService::EditWindowing(double& center, double& width) {
    return CWindowingDlg::RunEditWindowing(Parent(), center, width);
}

bool CWxDialogService::SavePreset(std::wstring& name, double& center, double& width) {
    return CWindowingDlg::RunSavePreset(Parent(), name, center, width);
}

bool CWxDialogService::AskIterations(const std::wstring& title, int& iterations) {
    return CIterationDlg::Run(Parent(), title, iterations);
}

bool CWxDialogService::AskImageSize(int& width, int& height) {
    return CImageSizeDlg::Run(Parent(), width, height);
}

bool CWxDialogService::ShowTags(CDCMImageObject& image) {
    return CDicomTagsDlg::Run(Parent(), image);
}

bool CWxDialogService::ShowOptions(int page, CVelmoraDoc* document) {
    return RunOptionDialog(Parent(), page, document);
}

bool CWxDialogService::AskCalibrationLength(float& distance) {
    return CCalibrationDlg::Run(Parent(), distance);
}

bool CWxDialogService::AskSavePath(std::wstring& path, bool replace) {
    // replace picks the prompt's title: "Save As" when true, "Save a Copy" otherwise.
    return wxGetApp().PromptFileName(path, replace ? L"Save As" : L"Save a Copy", false);
}

bool CWxDialogService::AskPictureExport(const std::shared_ptr<CBaseObject>& root,
                                        CPictureExportChoice& choice) {
    return RunPictureExportDialog(Parent(), root, choice);
}

bool CWxDialogService::AskVideoExport(const std::shared_ptr<CBaseObject>& root, CVideoExportChoice& choice) {
    return RunVideoExportDialog(Parent(), root, choice);
}

bool CWxDialogService::AskCustomZoom(bool& fitChosen, int& percent, int fitPercent) {
    // CCustomZoomDlg::Run takes the fit percent before the chosen percent, the reverse of this
    // method's order.
    return CCustomZoomDlg::Run(Parent(), fitChosen, fitPercent, percent);
}
