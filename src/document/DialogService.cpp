/*
 * Holds the process-wide dialog service: a pointer to an installed implementation, or a built-in
 * object that answers every dialog as cancelled when none is installed. GetDialogService falls
 * back to that object, so callers get a reference and never check for null. SetDialogService swaps
 * the pointer and hands back the previous one, so a scoped installer can put it back.
 */
#include "document/DialogService.h"

#include <utility>

namespace {

// Without a GUI every dialog is cancelled.
class CCancellingDialogService : public IDialogService {
public:
    bool EditWindowing(double&, double&) override { return false; }
    bool SavePreset(std::wstring&, double&, double&) override { return false; }
    bool AskIterations(const std::wstring&, int&) override { return false; }
    bool AskImageSize(int&, int&) override { return false; }
    bool ShowTags(CDCMImageObject&) override { return false; }
    bool ShowOptions(int, CVelmoraDoc*) override { return false; }
    bool AskCalibrationLength(float&) override { return false; }
    bool AskSavePath(std::wstring&, bool) override { return false; }
    bool AskPictureExport(const std::shared_ptr<CBaseObject>&, CPictureExportChoice&) override {
        return false;
    }
    bool AskVideoExport(const std::shared_ptr<CBaseObject>&, CVideoExportChoice&) override { return false; }
};

// A static object, so GetDialogService has something to return before any install and after
// SetDialogService(nullptr).
CCancellingDialogService fallback;
IDialogService* installed = nullptr;

} // namespace

IDialogService& GetDialogService() {
    return installed ? *installed : fallback;
}

IDialogService* SetDialogService(IDialogService* service) {
    // std::exchange stores the new pointer and returns the old one; null returned means the
    // fallback was in use.
    return std::exchange(installed, service);
}
