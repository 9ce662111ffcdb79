#include "app/VelmoraApp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <wx/msgdlg.h>

#include "app/DemoStudy.h"
#include "app/PreviewFrame.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "imaging/PictureSupport.h"
#include "util/Utf8.h"

namespace {

std::shared_ptr<CImageObject> OpenFile(const std::string& path) {
    auto dicom = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    if (dicom->LoadDataset() && dicom->EnsureLoaded())
        return dicom;
    return OpenPictureFile(Utf8ToWide(path));
}

// Until folders open as a whole, a folder shows the first image found in it, in name order.
std::shared_ptr<CImageObject> OpenFirstImageIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        if (auto image = OpenFile(file))
            return image;
    return nullptr;
}

} // namespace

bool CVelmoraApp::OnInit() {
    InitPictureSupport();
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
    std::error_code error;
    auto image = std::filesystem::is_directory(path, error) ? OpenFirstImageIn(path) : OpenFile(path);
    if (!image) {
        wxMessageBox(wxString::FromUTF8("Could not open file " + path), "Velmora", wxOK | wxICON_ERROR);
        return false;
    }
    auto* frame = new CPreviewFrame(image, wxString(image->GetName()) + " - Velmora");
    frame->Show();
    return true;
}
