#include "archive/ArrivingStudy.h"

#include <algorithm>

#include "app/ChildFrame.h"
#include "app/DicomBrowserControlBar.h"
#include "app/MainFrame.h"
#include "app/SeriesThumbnailStrip.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "model/NodeLabel.h"
#include "model/VLImportFactory.h"
#include "util/FolderListing.h"
#include "util/NaturalCompare.h"
#include "util/Utf8.h"

CArrivingStudy::CArrivingStudy(CMainFrame* frame, const std::wstring& folder, CChildFrame* into)
    : frame(frame), folder(folder), into(into) {}

CChildFrame* CArrivingStudy::GetChild() const {
    if (!frame)
        return nullptr;
    if (into) {
        // The document joined may have been closed meanwhile.
        const std::vector<CChildFrame*> children = frame->GetChildren();
        return std::find(children.begin(), children.end(), into) != children.end() ? into : nullptr;
    }
    return documentPath.empty() ? nullptr : frame->FindDocument(documentPath);
}

void CArrivingStudy::InstanceArrived(const std::wstring& path) {
    pending.push_back(path);
    if (!opened)
        Open(path);
}

void CArrivingStudy::NoteShown(CChildFrame* child) {
    if (CDicomContainer* container = child ? child->GetDocument()->GetContainer() : nullptr)
        ForEachImage(*container, [this](CDCMImageObject& image) { known.insert(image.GetFilePath()); });
}

void CArrivingStudy::NameTab(CChildFrame* child) {
    CDicomContainer* container = child ? child->GetDocument()->GetContainer() : nullptr;
    const std::wstring title = container ? GetStudyTitle(*container) : std::wstring();
    if (!title.empty())
        frame->SetDocumentTitle(child, title);
}

void CArrivingStudy::Open(const std::wstring& firstPath) {
    opened = true;
    if (!frame)
        return;
    if (into) {
        // The first instance joins with the rest, at the next flush.
        NoteShown(GetChild());
        Flush();
        return;
    }
    pending.clear();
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
        NameTab(child);
    }
    NoteShown(child);
}

bool CArrivingStudy::OpenFolder() {
    opened = true;
    if (!frame)
        return false;
    if (into) {
        CChildFrame* child = GetChild();
        if (!child || !child->GetDocument()->GetContainer())
            return false;
        NoteShown(child);
        std::vector<std::wstring> paths;
        for (const std::string& path : ListFilesRecursively(WideToUtf8(folder)))
            paths.push_back(PathToWide(path));
        std::sort(paths.begin(), paths.end(),
                  [](const std::wstring& a, const std::wstring& b) { return CompareNatural(a, b) < 0; });
        pending = std::move(paths);
        Flush();
        return true;
    }
    documentPath = folder;
    if (CChildFrame* child = frame->FindDocument(folder)) {
        frame->ActivateDocument(child);
        return true;
    }
    CChildFrame* child = frame->OpenDocument(folder);
    NameTab(child);
    return child != nullptr;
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
        // The viewports find their images' places again and their overlays count the new ones.
        child->GetDocument()->TreeChanged();
        child->GetBrowser()->Rebuild();
        // New series get thumbnails; a series whose middle image moved gets a new one.
        if (child->GetThumbnails())
            child->GetThumbnails()->Rebuild();
    }
}
