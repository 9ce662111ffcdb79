/*
 * Opens an input path for the commands that export or anonymize. A container's patients are sorted
 * and its first image made current, so "image" means the first image in that order. The same
 * opening also lists every image file for commands that work on files.
 */
#include "ExportSupport.h"

#include "CliCommand.h"
#include "export/ExportImageManager.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "model/VLImportFactory.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

namespace {

CBaseObject* FirstImage(CDicomContainer& container) {
    return FindImage(container, [](CDCMImageObject&) { return true; });
}

} // namespace

std::shared_ptr<CBaseObject> OpenForExport(const std::string& path) {
    std::shared_ptr<CBaseObject> root = CliOpenPath(path);
    // Only a container is sorted and given a current image; any other kind of object is returned
    // as the factory opened it.
    if (root && root->GetKind() == KIND_CONTAINER) {
        auto& container = static_cast<CDicomContainer&>(*root);
        container.SortPatients(true);
        container.SetCurrent(FirstImage(container));
    }
    return root;
}

bool CollectDicomFiles(const std::string& path, std::vector<std::wstring>& files) {
    std::shared_ptr<CBaseObject> root = OpenForExport(path);
    if (!root)
        return false;
    if (root->GetKind() == KIND_CONTAINER)
        ForEachImage(static_cast<CDicomContainer&>(*root),
                     [&](CDCMImageObject& image) { files.push_back(image.GetFilePath()); });
    return true;
}

int ParseExportSource(const std::string& word) {
    static const char* const names[] = {"image", "series", "study", "patient", "all"};
    // names is indexed by the code itself, so this lookup depends on the codes running from 0 in
    // this order up to EXPORT_ALL_PATIENTS.
    for (int code = EXPORT_CURRENT_IMAGE; code <= EXPORT_ALL_PATIENTS; ++code)
        if (word == names[code])
            return code;
    throw CUsageError("--source takes image, series, study, patient or all, not '" + word + "'");
}
