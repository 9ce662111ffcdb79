#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/aui/aui.h>
#include <wx/panel.h>

#include "document/CommandTarget.h"
#include "view/ViewFrameHost.h"

class CDicomBrowserControlBar;
class CMainFrame;
class CSeriesThumbnailStrip;
class CVelmoraDoc;
class CVelmoraView;

// One document window (a tab of the main frame): the document, its browser pane docked at the
// left with the series thumbnails below it, and its image view.
class CChildFrame : public wxPanel, public IViewFrameHost {
public:
    CChildFrame(wxWindow* parent, CMainFrame* mainFrame);
    ~CChildFrame() override;

    // Creates the document, attaches the pane and the view, and opens `path`; false when nothing
    // could be opened (the user was told).
    bool OpenDocument(const std::wstring& path);

    CVelmoraDoc* GetDocument() const { return document.get(); }
    CVelmoraView* GetView() const { return view; }
    CDicomBrowserControlBar* GetBrowser() const { return browser; }
    CSeriesThumbnailStrip* GetThumbnails() const { return thumbnails; }
    wxString GetTitle() const;
    // View, document, the browser pane and the thumbnails: the front of the routing chain. The frame itself
    // has no commands of its own; closing a tab is the main frame's.
    std::vector<ICommandTarget*> GetRoutingChain();
    void ApplyLook(int look);

    // IViewFrameHost
    void ToggleFullScreen() override;
    void ShowZoom(float zoom) override;
    void ShowPixelValue(const std::wstring& text) override;
    wxMenu* CreateContextMenu() override;
    void Print(CVelmoraDoc* document, bool direct) override;
    void PrintPreview(CVelmoraDoc* document) override;

private:
    CMainFrame* mainFrame;
    wxAuiManager manager;
    std::shared_ptr<CVelmoraDoc> document;
    CDicomBrowserControlBar* browser = nullptr;
    CSeriesThumbnailStrip* thumbnails = nullptr;
    CVelmoraView* view = nullptr;
};
