#include "app/VelmoraApp.h"

#include <cstdio>
#include <filesystem>

#include "app/DemoStudy.h"
#include "app/MessageBoxService.h"
#include "app/PreviewFrame.h"
#include "imaging/PictureSupport.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"

namespace {

CMessageBoxService messageBoxes;

// The first image of the hierarchy, in the browser's order, that can be shown.
std::shared_ptr<CImageObject> FirstImage(CDicomContainer& container) {
    container.SortPatients(true);
    for (const auto& patient : container.GetPatients())
        for (const auto& study : patient->GetStudies())
            for (const auto& series : study->GetSeriesCollection())
                for (const auto& image : series->GetImages())
                    if (image->EnsureLoaded())
                        return image;
    return nullptr;
}

} // namespace

bool CVelmoraApp::OnInit() {
    InitPictureSupport();
    SetMessageService(&messageBoxes);
    std::string path;
    if (argc > 1) {
        path = argv[1].utf8_string();
        if (path == "--help" || path == "-h") {
            std::printf("Usage: velmora [PATH]\n");
            return false;
        }
    } else {
        path = EnsureDemoStudy();
    }
    // A folder is scanned when its path ends with a separator.
    std::error_code error;
    if (std::filesystem::is_directory(path, error) && path.back() != '/' && path.back() != '\\')
        path += '/';
    auto root = GetImportFactory()->Open(Utf8ToWide(path));
    std::shared_ptr<CImageObject> image;
    if (root && root->IsImage())
        image = std::static_pointer_cast<CImageObject>(root);
    else if (root && root->GetKind() == KIND_CONTAINER)
        image = FirstImage(static_cast<CDicomContainer&>(*root));
    if (!image) {
        if (root) // the import service explains its own failures
            GetMessageService().ShowMessage(L"Could not open file " + Utf8ToWide(path));
        return false;
    }
    auto* frame = new CPreviewFrame(image, wxString(image->GetName()) + " - Velmora");
    frame->Show();
    return true;
}
