#include "archive/ArrivingStudy.h"

#include "app/ChildFrame.h"
#include "app/DicomBrowserControlBar.h"
#include "app/MainFrame.h"
#include "app/SeriesThumbnailStrip.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "model/VLImportFactory.h"

CArrivingStudy::CArrivingStudy(CMainFrame* frame, const std::wstring& folder)
    : frame(frame), folder(folder) {}

CChildFrame* CArrivingStudy::GetChild() const {
    return frame && !documentPath.empty() ? frame->FindDocument(documentPath) : nullptr;
}

void CArrivingStudy::InstanceArrived(const std::wstring& path) {
    pending.push_back(path);
    if (!opened)
        Open(path);
}

void CArrivingStudy::Open(const std::wstring& firstPath) {
    opened = true;
    pending.clear();
    if (!frame)
        return;
    // A tab already showing the study's folder takes the new instances; otherwise the study opens
    // on its first instance. The folder itself is not scanned while files are arriving in it: it
    // holds temporary files being written.
    CChildFrame* child = frame->FindDocument(folder);
    if (child) {
        documentPath = folder;
        frame->ActivateDocument(child);
    } else {
        child = frame->OpenDocument(firstPath);
        if (!child)
            return;
        documentPath = firstPath;
    }
    if (CDicomContainer* container = child->GetDocument()->GetContainer())
        ForEachImage(*container, [this](CDCMImageObject& image) { known.insert(image.GetFilePath()); });
}

bool CArrivingStudy::OpenFolder() {
    opened = true;
    if (!frame)
        return false;
    documentPath = folder;
    if (CChildFrame* child = frame->FindDocument(folder)) {
        frame->ActivateDocument(child);
        return true;
    }
    return frame->OpenDocument(folder) != nullptr;
}

void CArrivingStudy::Flush() {
    if (pending.empty())
        return;
    std::vector<std::wstring> arrived;
    arrived.swap(pending);
    CChildFrame* child = GetChild();
    CDicomContainer* container = child ? child->GetDocument()->GetContainer() : nullptr;
    if (!container)
        return;
    bool added = false;
    for (const std::wstring& path : arrived)
        if (known.insert(path).second && GetImportFactory()->AddFile(*container, path))
            added = true;
    if (added) {
        child->GetBrowser()->Rebuild();
        // New series get thumbnails; a series whose middle image moved gets a new one.
        if (child->GetThumbnails())
            child->GetThumbnails()->Rebuild();
    }
}
