#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "document/CommandTarget.h"
#include "imaging/LabelPlacement.h"
#include "document/StepScheduler.h"
#include "model/Observer.h"
#include "view/DisplayCopy.h"
#include "view/MappingHost.h"
#include "view/ViewCommandsHost.h"
#include "view/ViewHost.h"
#include "view/ViewMapping.h"

class CBaseObject;
class CGraphics;
class CTool;
class CVelmoraDoc;
class CViewCommands;
class CViewportMapping;
class CWxGraphicsImpl;
class IViewFrameHost;
class wxDC;

// The window that shows a document's viewports: each visible one in its cell of the grid, with its
// own object, zoom and pan, its annotations, overlay text, reference lines, orientation markers and
// scale bar; the active one (framed in colour when there are several) shows the document's current
// object and also the handles of the selected annotations and what the tool is building. Everything
// is drawn into a back buffer and copied in one blit; the picture is rendered again only when it
// was marked dirty. Mouse events reach the tool in image coordinates of the active viewport; a press
// into another viewport makes that one active. Commands are offered to the tool first, then to the
// view's own table. The view's mapping is the active viewport's; the others keep theirs aside.
class CVelmoraView : public wxWindow,
                     public IViewHost,
                     public IMappingHost,
                     public IViewCommandsHost,
                     public CObserver,
                     public ICommandTarget,
                     public IStepScheduler {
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
    // The drawing back-end: where the last paint put the measurements' labels and handles.
    CWxGraphicsImpl& LabelGraphics() const;
    // The boxes of the overlay's four text blocks in a cell of that size, for labels to keep off.
    std::vector<LabelBox> OverlayBoxes(size_t index, int clientWidth, int clientHeight);
    // The reason written in the middle of the view when its object cannot be shown; empty otherwise.
    const std::wstring& GetCannotShowReason() const { return cannotShowReason; }

    // The visible viewport under a point of the client area; none outside them or without a document.
    std::optional<size_t> ViewportAt(const wxPoint& clientPoint) const;
    // The cell of viewport `index` in client coordinates: the whole client area with one viewport
    // on screen; empty for a viewport that is not visible.
    wxRect GetViewportRect(size_t index) const;
    // What viewport `index` shows: the document's current object while it is alone on screen.
    CBaseObject* GetViewportObject(size_t index) const;
    // The mapping of viewport `index`: the view's own for the active one.
    CViewMapping& GetViewportMapping(size_t index);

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
    // A stopped timer sends no more ticks.
    bool IsAnimationTimerRunning() const { return animationTimer.IsRunning(); }
    void UpdateNow() override;
    bool HasScrollBar(bool horizontal) override;
    int GetZoomSliderPosition() override { return sliderPosition; }
    void Print(bool direct) override;
    void PrintPreview() override;

    // IStepScheduler: the document's steps finish once the input queued behind them is handled.
    void ScheduleFinishSteps() override;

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
    // The visible viewports: only viewport 0 (the whole window) without a document.
    std::vector<size_t> VisibleViewports() const;
    size_t ActiveViewport() const;
    // Hands the view's mapping to the viewport that became active, and every mapping its cell size.
    void FollowLayout();
    // Viewport `index` into its cell of the back buffer, the origin moved there while it draws.
    void DrawViewportPicture(size_t index);
    void DrawViewportOverlay(size_t index);
    // The overlay text, position, markers and scale bar of viewport `index` in a cell of that size.
    void DrawOverlay(size_t index, int clientWidth, int clientHeight);
    void DrawCannotShowReason(const std::wstring& reason, int clientWidth, int clientHeight);
    // Moves the back buffer's origin to the cell of `index` and clips to it (nothing with one cell).
    void EnterCell(size_t index);
    void LeaveCell();
    // A double-click that toggles maximizing rather than full screen: several viewports and the pan
    // tool, or the select tool away from any annotation.
    bool DoubleClickMaximizes(const Point& point) const;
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
    void OnPrepareTimer(wxTimerEvent& event);
    // Renders the pictures of the visible viewports into the back buffer; ComposePicture draws
    // the overlay over them.
    void RenderPicture();
    // Draws the overlays, the selection, the tool and the viewport frames over the rendered
    // picture, once after each render; true when it drew them now.
    bool ComposePicture();
    // The document is being opened and has no tree yet: there is nothing to show.
    bool WaitsForTree() const;
    // Draws the overlay's font once off screen, ahead of the first picture.
    void PrepareOverlayText();

    CVelmoraDoc* document;
    IViewFrameHost* frameHost;
    CViewMapping mapping{*this};
    // The viewport whose zoom and pan `mapping` holds; the others' are in `viewportMappings`.
    size_t mappedViewport = 0;
    std::array<std::unique_ptr<CViewportMapping>, 9> viewportMappings;
    bool cellEntered = false;
    std::unique_ptr<CTool> tool;
    std::unique_ptr<CViewCommands> commands;
    wxBitmap backBitmap;
    wxMemoryDC backDC;
    // Bound to backDC, so declared after it.
    std::shared_ptr<CGraphics> graphics;
    bool pictureDirty = true;
    // The back buffer holds the overlays, selection and tool drawn over the rendered picture.
    bool pictureComposed = false;
    CDisplayCopy displayCopy;
    std::wstring cannotShowReason;
    wxTimer animationTimer;
    wxTimer prepareTimer;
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
