#include "export/VLExportFactory.h"

#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"
#include "util/BackgroundTask.h"

bool CVLExportFactory::ExportPictures(const std::shared_ptr<CBaseObject>& root,
                                      const CPictureExportChoice& choice) {
    CExportImageManager manager(choice.extension, choice.destination, choice.separateFrames,
                                choice.subFolders);
    bool done = false;
    if (manager.Plan(choice.source, root.get())) {
        // The pictures are rendered and written off the window's thread, from copies of what the
        // document shows, so the window stays alive and Cancel keeps what was written.
        manager.DetachPlan();
        const CTaskOutcome outcome = RunTask(L"Exporting pictures to " + choice.destination,
                                             [&](CTaskControl& control) { done = manager.WritePlan(&control); });
        if (!outcome.failure.empty()) {
            lastSummary = manager.GetSummary().Describe(L"picture") + L"; stopped: " + outcome.failure;
            return false;
        }
    }
    lastSummary = manager.GetSummary().Describe(L"picture");
    return done;
}

bool CVLExportFactory::ExportVideo(const std::shared_ptr<CBaseObject>& root,
                                   const CVideoExportChoice& choice) {
    CExportAviManager manager(choice.outputFile, choice.separateFrames, choice.framesPerSecond,
                              choice.compress ? L"MSVC" : L"dib");
    const bool done = manager.Export(choice.source, root.get());
    lastSummary = manager.GetSummary().Describe(L"frame");
    return done;
}
