#include "export/VLExportFactory.h"

#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"

bool CVLExportFactory::ExportPictures(const std::shared_ptr<CBaseObject>& root,
                                      const CPictureExportChoice& choice) {
    CExportImageManager manager(choice.extension, choice.destination, choice.separateFrames,
                                choice.subFolders);
    const bool done = manager.Export(choice.source, root.get());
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
