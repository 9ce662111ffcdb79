#include "export/VLExportFactory.h"

#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"
#include "util/BackgroundTask.h"

namespace {

// Plans the export and takes what the document shows on the window's thread, then renders and writes
// off it from those copies, so the window stays alive and Cancel keeps what was written. `unit` names
// what the summary counts.
template <class Manager>
bool RunDetached(Manager& manager, int source, CBaseObject* root, const std::wstring& what,
                 const std::wstring& unit, std::wstring& summary) {
    bool done = false;
    if (manager.Plan(source, root)) {
        manager.DetachPlan();
        const CTaskOutcome outcome =
            RunTask(what, [&](CTaskControl& control) { done = manager.WritePlan(&control); });
        if (!outcome.failure.empty()) {
            summary = manager.GetSummary().Describe(unit) + L"; stopped: " + outcome.failure;
            return false;
        }
    }
    summary = manager.GetSummary().Describe(unit);
    return done;
}

} // namespace

bool CVLExportFactory::ExportPictures(const std::shared_ptr<CBaseObject>& root,
                                      const CPictureExportChoice& choice) {
    CExportImageManager manager(choice.extension, choice.destination, choice.separateFrames,
                                choice.subFolders);
    return RunDetached(manager, choice.source, root.get(), L"Exporting pictures to " + choice.destination,
                       L"picture", lastSummary);
}

bool CVLExportFactory::ExportVideo(const std::shared_ptr<CBaseObject>& root,
                                   const CVideoExportChoice& choice) {
    // With compression the encoder is chosen while the plan is taken, where a dialog may be shown.
    CExportAviManager manager(choice.outputFile, choice.separateFrames, choice.framesPerSecond,
                              choice.compress ? L"MSVC" : L"dib");
    return RunDetached(manager, choice.source, root.get(), L"Exporting video to " + choice.outputFile,
                       L"frame", lastSummary);
}
