/*
 * Hosts one open document in a panel with its own wxAUI manager. The browser pane and the
 * thumbnail strip dock at the left, and the image view fills the centre. The panel owns the
 * document through a shared pointer and hands raw pointers to the panes, the view and the drop
 * target, so the destructor destroys the windows before releasing the document. The view reaches
 * the main frame through the IViewFrameHost calls here. Every document window saves and restores
 * its dock layout under the same key.
 */
#include "app/ChildFrame.h"

#include <wx/config.h>

#include "app/ApplicationLook.h"
#include "app/DicomBrowserControlBar.h"
#include "app/MainFrame.h"
#include "app/MenuBuilder.h"
#include "app/SeriesThumbnailStrip.h"
#include "app/VLStatusBar.h"
#include "app/VelmoraApp.h"
#include "document/VelmoraDoc.h"
#include "export/PrintCommands.h"
#include "view/SeriesDropTarget.h"
#include "view/VelmoraView.h"

namespace {
const wchar_t* const kLayoutKey = L"/Layout/Document";
}

CChildFrame::CChildFrame(wxWindow* parent, CMainFrame* mainFrame)
    : wxPanel(parent, wxID_ANY), mainFrame(mainFrame), document(std::make_shared<CVelmoraDoc>()) {
    SetName("ChildFrame");
    // The manager lays out only this panel's children, and it must be uninitialised before the
    // panel goes, which the destructor does.
    manager.SetManagedWindow(this);
    manager.SetFlags(wxAUI_MGR_DEFAULT | wxAUI_MGR_LIVE_RESIZE);
}

CChildFrame::~CChildFrame() {
    // The layout is saved before UnInit, while the panes are still registered, so the saved
    // perspective names all of them.
    if (wxConfigBase* config = wxGetApp().GetConfig())
        config->Write(kLayoutKey, manager.SavePerspective());
    manager.UnInit();
    // The pane and the view observe the document: they go before it.
    DestroyChildren();
    // Cleared after DestroyChildren, since the windows these pointers named are gone.
    view = nullptr;
    browser = nullptr;
    thumbnails = nullptr;
    document.reset();
}

bool CChildFrame::OpenDocument(const std::wstring& path) {
    // Both panes share layer 1 on the left; the thumbnails take position 1, so they sit below the
    // browser.
    browser = new CDicomBrowserControlBar(this);
    manager.AddPane(browser, wxAuiPaneInfo()
                                 .Name("DicomBrowser")
                                 .Caption(CDicomBrowserControlBar::kCaption)
                                 .Left()
                                 .Layer(1)
                                 .BestSize(FromDIP(wxSize(220, 200)))
                                 .MinSize(FromDIP(wxSize(120, 100)))
                                 .CloseButton(false)
                                 .Gripper(false)
                                 .FloatingSize(FromDIP(wxSize(260, 500))));
    thumbnails = new CSeriesThumbnailStrip(this);
    manager.AddPane(thumbnails, wxAuiPaneInfo()
                                    .Name(CSeriesThumbnailStrip::kPaneName)
                                    .Caption(CSeriesThumbnailStrip::kCaption)
                                    .Left()
                                    .Layer(1)
                                    .Position(1)
                                    .BestSize(FromDIP(wxSize(220, 260)))
                                    .MinSize(FromDIP(wxSize(120, 110)))
                                    .Gripper(false)
                                    .FloatingSize(FromDIP(wxSize(260, 500))));
    // The panes listen before the document loads, so they hear NOTIFY_LOADED.
    browser->AttachDocument(document.get());
    thumbnails->AttachDocument(document.get());
    // The view gets the raw document pointer and this panel as its host. The drop target's lambda
    // captures that view pointer by value.
    view = new CVelmoraView(this, document.get(), this);
    // Series dragged from the thumbnails land in the viewport under the pointer; files still open.
    view->SetDropTarget(new CSeriesDropTarget(
        document.get(), [view = view](const wxPoint& point) { return view->ViewportAt(point); },
        OpenDroppedFiles));
    manager.AddPane(view, wxAuiPaneInfo().Name("View").CenterPane().PaneBorder(false));
    wxString perspective;
    // A saved layout replaces the default docking. The false argument stops LoadPerspective from
    // updating at once; the Update call below does that.
    if (wxConfigBase* config = wxGetApp().GetConfig())
        if (config->Read(kLayoutKey, &perspective) && !perspective.empty())
            manager.LoadPerspective(perspective, false);
    // A layout saved before the thumbnails existed does not name them: they show, as by default.
    if (!perspective.Contains(CSeriesThumbnailStrip::kPaneName))
        manager.GetPane(thumbnails).Show();
    // Laid out before opening, so the view knows its size for the fit zoom.
    manager.Update();
    // A failed open returns false after the panes and view were already built; OnInitialUpdate
    // runs only for a loaded document.
    if (!document->OnOpenDocument(path))
        return false;
    view->OnInitialUpdate();
    return true;
}

wxString CChildFrame::GetTitle() const {
    return document ? wxString(document->GetTitle()) : wxString();
}

std::vector<ICommandTarget*> CChildFrame::GetRoutingChain() {
    // Before OpenDocument runs, the view, browser and thumbnails entries are null.
    return {view, document.get(), browser, thumbnails};
}

void CChildFrame::ApplyLook(int look) {
    // No notebook is passed, because a document window has no tabs of its own. Update then redraws
    // the docks with the new art.
    ApplyApplicationLook(look, manager, nullptr);
    if (browser && browser->GetToolBar())
        ApplyApplicationLookToToolBar(look, *browser->GetToolBar());
    manager.Update();
}

void CChildFrame::ToggleFullScreen() {
    mainFrame->ToggleFullScreen();
}

void CChildFrame::ShowZoom(float zoom) {
    // Only the active tab speaks to the status bar.
    if (mainFrame->GetActiveChild() == this || mainFrame->GetActiveChild() == nullptr)
        mainFrame->GetVLStatusBar()->ShowZoom(zoom);
}

void CChildFrame::ShowPixelValue(const std::wstring& text) {
    // As with the zoom, a null active child also lets the text through.
    if (mainFrame->GetActiveChild() == this || mainFrame->GetActiveChild() == nullptr)
        mainFrame->GetVLStatusBar()->SetPixelText(text);
}

wxMenu* CChildFrame::CreateContextMenu() {
    return BuildContextMenu();
}

void CChildFrame::Print(CVelmoraDoc* printed, bool direct) {
    PrintDocument(mainFrame, printed, direct);
}

void CChildFrame::PrintPreview(CVelmoraDoc* printed) {
    PreviewDocument(mainFrame, printed);
}
