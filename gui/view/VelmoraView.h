#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "document/CommandTarget.h"
#include "model/Observer.h"
#include "view/MappingHost.h"
#include "view/ViewCommandsHost.h"
#include "view/ViewHost.h"
#include "view/ViewMapping.h"

class CGraphics;
class CTool;
class CVelmoraDoc;
class CViewCommands;
class IViewFrameHost;
class wxDC;

// The window that shows a document's current object: the picture at the view's zoom and scroll
// position, its annotations, the overlay text, the handles of the selected annotations and what
// the tool is building. Everything is drawn into a back buffer and copied in one blit; the picture
// is rendered again only when it was marked dirty. Mouse events reach the tool in image
// coordinates. Commands are offered to the tool first, then to the view's own table.
class CVelmoraView : public wxWindow,
                     public IViewHost,
                     public IMappingHost,
                     public IViewCommandsHost,
                     public CObserver,
                     public ICommandTarget {
public:
    // `frameHost` (full screen, zoom indicator, context menu, printing) may be null.
    CVelmoraView(wxWindow* parent, CVelmoraDoc* document, IViewFrameHost* frameHost);
    ~CVelmoraView() override;
    CVelmoraView(const CVelmoraView&) = delete;
    CVelmoraView& operator=(const CVelmoraView&) = delete;

    // The first update once the window is in place: scroll bars, mapping and zoom indicator.
    void OnInitialUpdate();

    CTool& GetTool() { return *tool; }
    CViewMapping& GetMapping() override { return mapping; }
    CVelmoraDoc* GetDocument() override { return document; }
    CViewCommands& GetCommands() { return *commands; }
    bool IsOverlayVisible() const;
    // The status-bar slider's position, set by the frame before it routes the slider command.
    void SetZoomSliderPosition(int position) { sliderPosition = position; }
    // The off-screen picture (at least the client size), a copy of its pixels, and whether it
    // must be rendered again.
    const wxBitmap& GetBackBuffer() const { return backBitmap; }
    wxImage GetBackBufferImage();
    bool IsPictureDirty() const { return pictureDirty; }
    // The reason written in the middle of the view when its object cannot be shown; empty otherwise.
    const std::wstring& GetCannotShowReason() const { return cannotShowReason; }

    // Command routing: the tool, then the view's table.
    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

    // The window's own id, size, cursor and repaint keep their wx meaning on a view.
    using wxWindow::GetClientSize;
    using wxWindow::GetId;
    using wxWindow::SetCursor;
    using wxWindow::SetId;
    using wxWindow::Update;

    // Document notifications. A document that goes away first detaches the view, which then
    // shows nothing rather than reach for it.
    void Update(IObserver* sender, unsigned code, void* param) override;
    void SetSubject(ISObserver* subject) override;

    // IViewHost and IViewCommandsHost.
    int GetScrollPos(bool horizontal) override;
    void Invalidate() override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void SetCursor(CursorId cursor) override;
    void StartAnimationTimer(int periodMilliseconds) override;
    void StopAnimationTimer() override;
    void UpdateNow() override;
    bool HasScrollBar(bool horizontal) override;
    int GetZoomSliderPosition() override { return sliderPosition; }
    void Print(bool direct) override;
    void PrintPreview() override;

    // IMappingHost.
    void GetClientSize(int& width, int& height) override;
    bool GetObjectBounds(RectF& bounds) override;
    void SetScrollRange(bool horizontal, int minimum, int maximum) override;
    void SetScrollPos(bool horizontal, int position) override;
    void ShowScrollBar(bool horizontal, bool show) override;
    void ScrollWindow(int dx, int dy) override;
    void InvalidatePicture() override;
    void ShowZoom(float zoom) override;

    // Draws the whole view into `target` as a paint does (picture when dirty, overlay, handles,
    // tool drawing, blit).
    void Draw(wxDC& target);

private:
    // One scroll bar: the range minimum (positions are kept relative to it), the last position
    // given and whether it is shown.
    struct ScrollAxis {
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        bool shown = false;
    };

    void BindEvents();
    void DrawOverlay(int clientWidth, int clientHeight);
    void DrawCannotShowReason(int clientWidth, int clientHeight);
    void ApplyScrollbar(bool horizontal);
    ScrollAxis& Axis(bool horizontal) { return horizontal ? axisX : axisY; }
    Point ToImage(const wxPoint& position);
    static unsigned MouseFlags(const wxMouseEvent& event);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    // Hands the frame the value under the last mouse position (nothing once it has left).
    void ShowProbe();
    void OnWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnTimer(wxTimerEvent& event);

    CVelmoraDoc* document;
    IViewFrameHost* frameHost;
    CViewMapping mapping{*this};
    std::unique_ptr<CTool> tool;
    std::unique_ptr<CViewCommands> commands;
    wxBitmap backBitmap;
    wxMemoryDC backDC;
    // Bound to backDC, so declared after it.
    std::shared_ptr<CGraphics> graphics;
    bool pictureDirty = true;
    std::wstring cannotShowReason;
    wxTimer animationTimer;
    ScrollAxis axisX;
    ScrollAxis axisY;
    int sliderPosition = 100;
    // The last mouse position over the window, for the pixel-value pane.
    wxPoint probePosition;
    bool probeInside = false;
    // The document changed what lies under that position: tell it again at the next paint.
    bool refreshProbe = false;
    // The cursor a tool asked for at once; kept while the mouse is captured.
    wxCursor heldCursor;
    bool destroying = false;
};
