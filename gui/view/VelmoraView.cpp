#include "view/VelmoraView.h"

#include <algorithm>
#include <cstdlib>

#include <wx/dcclient.h>
#include <wx/menu.h>

#include "annotation/TrackEvent.h"
#include "app/VLSetting.h"
#include "document/VelmoraDoc.h"
#include "imaging/Graphics.h"
#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
#include "layout/ViewportLayout.h"
#include "model/BaseObject.h"
#include "resources/ArtProvider.h"
#include "view/OverlayText.h"
#include "view/PixelProbe.h"
#include "view/Selection.h"
#include "view/Tool.h"
#include "view/ViewCommands.h"
#include "view/ViewFrameHost.h"
#include "view/ViewportMapping.h"
#include "view/ViewportPainter.h"
#include "view/WxGraphicsImpl.h"

namespace {

constexpr int kFirstBufferSize = 500;
constexpr int kOverlayMargin = 10;
// Once per process: the overlay's font is loaded and its common glyphs drawn.
bool overlayTextPrepared = false;
// The mouse message a cursor query stands for (a move).
constexpr unsigned kMouseMoveMessage = 0x0200;

wxColour ToColour(uint32_t color) {
    return wxColour(static_cast<unsigned char>(color & 0xFF), static_cast<unsigned char>((color >> 8) & 0xFF),
                    static_cast<unsigned char>((color >> 16) & 0xFF));
}

// The tools speak the Windows virtual-key codes.
unsigned VirtualKeyOf(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return static_cast<unsigned>(key);
    if (key >= WXK_F1 && key <= WXK_F24)
        return 0x70 + static_cast<unsigned>(key - WXK_F1);
    if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9)
        return 0x60 + static_cast<unsigned>(key - WXK_NUMPAD0);
    switch (key) {
    case WXK_BACK:
        return 0x08;
    case WXK_TAB:
        return 0x09;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        return 0x0D;
    case WXK_SHIFT:
        return 0x10;
    case WXK_CONTROL:
        return 0x11;
    case WXK_ALT:
        return 0x12;
    case WXK_ESCAPE:
        return 0x1B;
    case WXK_SPACE:
        return 0x20;
    case WXK_PAGEUP:
        return 0x21;
    case WXK_PAGEDOWN:
        return 0x22;
    case WXK_END:
        return 0x23;
    case WXK_HOME:
        return 0x24;
    case WXK_LEFT:
        return 0x25;
    case WXK_UP:
        return 0x26;
    case WXK_RIGHT:
        return 0x27;
    case WXK_DOWN:
        return 0x28;
    case WXK_INSERT:
        return 0x2D;
    case WXK_DELETE:
        return 0x2E;
    default:
        return key > 0 && key < 0x100 ? static_cast<unsigned>(key) : 0;
    }
}

// The overlay font from the settings on a device with `pixelsPerInchY`; the device's own font
// when the settings cannot be read.
wxFont OverlayFont(int pixelsPerInchY) {
    const auto settings = GetSettings();
    if (!settings)
        return wxNullFont;
    const CFontDescription description = settings->GetOverlayFont(pixelsPerInchY);
    // Settings that were never loaded have no size; the overlay then keeps its 10 points.
    wxFontInfo info =
        description.height != 0 ? wxFontInfo(wxSize(0, std::abs(description.height))) : wxFontInfo(10);
    info.Family(wxFONTFAMILY_MODERN)
        .Bold(description.weight >= 700)
        .Italic(description.italic)
        .Underlined(description.underline)
        .Strikethrough(description.strikeOut);
    if (!description.faceName.empty())
        info.FaceName(wxString(description.faceName));
    return wxFont(info);
}

} // namespace

CVelmoraView::CVelmoraView(wxWindow* parent, CVelmoraDoc* document, IViewFrameHost* frameHost)
    : document(document), frameHost(frameHost), animationTimer(this), prepareTimer(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxHSCROLL | wxVSCROLL,
           wxS("VelmoraView"));
    if (document) {
        document->Attach(this);
        document->SetStepScheduler(this);
    }
    tool = std::make_unique<CTool>();
    tool->SetView(this);
    commands = std::make_unique<CViewCommands>(*this, *tool, mapping);
    static_assert(std::tuple_size<decltype(viewportMappings)>::value == CViewportLayout::kMaxViewports);
    for (size_t i = 0; i < viewportMappings.size(); ++i)
        viewportMappings[i] = std::make_unique<CViewportMapping>(*this, i);

    backBitmap = wxBitmap(kFirstBufferSize, kFirstBufferSize);
    backDC.SelectObject(backBitmap);
    graphics = std::make_shared<CGraphics>(std::make_unique<CWxGraphicsImpl>(backDC));
    graphics->SetCoordsMapping(&mapping);
    BindEvents();
}

CVelmoraView::~CVelmoraView() {
    destroying = true;
    animationTimer.Stop();
    prepareTimer.Stop();
    if (wxWindow::HasCapture())
        wxWindow::ReleaseMouse();
    // The tool leaves its state, which may still ask for a repaint.
    commands.reset();
    tool.reset();
    if (document)
        document->SetStepScheduler(nullptr);
    DetachFromSubject();
    graphics.reset();
    backDC.SelectObject(wxNullBitmap);
}

void CVelmoraView::BindEvents() {
    Bind(wxEVT_PAINT, &CVelmoraView::OnPaint, this);
    // The paint covers the whole client area, so nothing is erased.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_SIZE, &CVelmoraView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CVelmoraView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CVelmoraView::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CVelmoraView::OnLeftDoubleClick, this);
    Bind(wxEVT_RIGHT_DOWN, &CVelmoraView::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CVelmoraView::OnRightUp, this);
    Bind(wxEVT_MOTION, &CVelmoraView::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CVelmoraView::OnLeaveWindow, this);
    Bind(wxEVT_MOUSEWHEEL, &CVelmoraView::OnWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVelmoraView::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CVelmoraView::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CVelmoraView::OnKeyUp, this);
    Bind(wxEVT_SET_CURSOR, &CVelmoraView::OnSetCursor, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CVelmoraView::OnScroll, this);
    Bind(wxEVT_TIMER, &CVelmoraView::OnTimer, this, animationTimer.GetId());
    Bind(wxEVT_TIMER, &CVelmoraView::OnPrepareTimer, this, prepareTimer.GetId());
}

void CVelmoraView::OnInitialUpdate() {
    mapping.InitialUpdate();
    Invalidate();
}

wxImage CVelmoraView::GetBackBufferImage() {
    // A bitmap selected into a device context may show stale pixels; read it deselected.
    backDC.SelectObject(wxNullBitmap);
    wxImage image = backBitmap.ConvertToImage();
    backDC.SelectObject(backBitmap);
    return image;
}

CWxGraphicsImpl& CVelmoraView::LabelGraphics() const {
    return *static_cast<CWxGraphicsImpl*>(graphics->GetImpl());
}

bool CVelmoraView::IsOverlayVisible() const {
    return commands->IsOverlayVisible();
}

bool CVelmoraView::OnCmdMsg(unsigned id, CCmdUI* update) {
    if (tool->OnCmdMsg(id, update))
        return true;
    return commands->OnCmdMsg(id, update);
}

void CVelmoraView::Update(IObserver*, unsigned code, void*) {
    // A frame step, a flip or another image changes the value under a cursor that stays put.
    if (code != NOTIFY_ANNOTATIONS && code != NOTIFY_ANNOTATION_EDIT)
        refreshProbe = true;
    switch (code) {
    case NOTIFY_IMAGE:
    case NOTIFY_CURRENT:
        mapping.UpdateMapping();
        // Viewports that followed the active one may show pictures of another size.
        for (size_t index : VisibleViewports())
            if (index != mappedViewport)
                viewportMappings[index]->GetMapping().UpdateMapping();
        Invalidate();
        break;
    case NOTIFY_LOADED:
        // A new tree: every other viewport starts fitted again.
        for (size_t i = 0; i < viewportMappings.size(); ++i)
            viewportMappings[i] = std::make_unique<CViewportMapping>(*this, i);
        mappedViewport = ActiveViewport();
        // The view's own mapping starts at the initial update that follows the opening.
        for (size_t index : VisibleViewports())
            if (index != mappedViewport)
                viewportMappings[index]->GetMapping().OnResize();
        Invalidate();
        // The first picture of a new tree is rendered in an event of its own, ahead of the toolkit's
        // next layout: that layout paints the whole window in one go, and the picture would make
        // it the longest wait of the opening.
        prepareTimer.StartOnce(0);
        break;
    case NOTIFY_LAYOUT:
        FollowLayout();
        Invalidate();
        break;
    case NOTIFY_WINDOWLEVEL:
    case NOTIFY_ANNOTATIONS:
    case NOTIFY_ANNOTATION_EDIT:
        Invalidate();
        break;
    default:
        break;
    }
}

void CVelmoraView::SetSubject(ISObserver* subject) {
    CObserver::SetSubject(subject);
    if (!subject) {
        animationTimer.Stop();
        document = nullptr;
        InvalidatePicture();
    }
}

// --- Viewports -----------------------------------------------------------------------------

std::vector<size_t> CVelmoraView::VisibleViewports() const {
    if (!document)
        return {0};
    return document->GetLayout().GetVisibleViewports();
}

size_t CVelmoraView::ActiveViewport() const {
    return document ? document->GetLayout().GetActive() : 0;
}

wxRect CVelmoraView::GetViewportRect(size_t index) const {
    int width = 0, height = 0;
    wxWindow::GetClientSize(&width, &height);
    const std::vector<size_t> visible = VisibleViewports();
    if (visible.size() == 1)
        return visible.front() == index ? wxRect(0, 0, width, height) : wxRect();
    if (std::find(visible.begin(), visible.end(), index) == visible.end())
        return {};
    const LayoutGrid grid = document->GetLayout().GetGrid();
    const int row = static_cast<int>(index) / grid.columns;
    const int column = static_cast<int>(index) % grid.columns;
    const int left = column * width / grid.columns;
    const int top = row * height / grid.rows;
    return wxRect(left, top, (column + 1) * width / grid.columns - left,
                  (row + 1) * height / grid.rows - top);
}

std::optional<size_t> CVelmoraView::ViewportAt(const wxPoint& clientPoint) const {
    if (!document)
        return std::nullopt;
    for (size_t index : VisibleViewports())
        if (GetViewportRect(index).Contains(clientPoint))
            return index;
    return std::nullopt;
}

CBaseObject* CVelmoraView::GetViewportObject(size_t index) const {
    if (!document)
        return nullptr;
    // Alone on screen the view shows the current object, whatever the tree made current; in a grid an
    // empty viewport that was made active stays empty.
    if (index == ActiveViewport() && VisibleViewports().size() == 1)
        return document->GetCurrentObject();
    return index < CViewportLayout::kMaxViewports ? document->GetLayout().GetViewport(index).object : nullptr;
}

CViewMapping& CVelmoraView::GetViewportMapping(size_t index) {
    return index == mappedViewport ? mapping : viewportMappings.at(index)->GetMapping();
}

void CVelmoraView::FollowLayout() {
    const size_t active = ActiveViewport();
    if (active != mappedViewport) {
        viewportMappings[mappedViewport]->GetMapping().CopyStateFrom(mapping);
        mapping.CopyStateFrom(viewportMappings[active]->GetMapping());
        mappedViewport = active;
    }
    // The cells may have new sizes: each mapping fits or scrolls in its own.
    for (size_t index : VisibleViewports())
        if (index != mappedViewport)
            viewportMappings[index]->GetMapping().OnResize();
    mapping.OnResize();
}

void CVelmoraView::EnterCell(size_t index) {
    if (VisibleViewports().size() == 1)
        return;
    const wxRect cell = GetViewportRect(index);
    backDC.SetDeviceOrigin(cell.x, cell.y);
    backDC.SetClippingRegion(0, 0, cell.width, cell.height);
    cellEntered = true;
}

void CVelmoraView::LeaveCell() {
    if (!cellEntered)
        return;
    backDC.DestroyClippingRegion();
    backDC.SetDeviceOrigin(0, 0);
    cellEntered = false;
}

// --- Painting -------------------------------------------------------------------------------

void CVelmoraView::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc);
}

void CVelmoraView::RenderPicture() {
    int width = 0, height = 0;
    wxWindow::GetClientSize(&width, &height);
    backDC.SetBrush(*wxBLACK_BRUSH);
    backDC.SetPen(*wxTRANSPARENT_PEN);
    backDC.DrawRectangle(0, 0, width, height);
    LabelGraphics().ClearDrawn();
    LabelGraphics().SetPixelsPerInch(wxWindow::GetDPI().y);
    for (size_t index : VisibleViewports())
        DrawViewportPicture(index);
    graphics->SetCoordsMapping(&mapping);
    pictureDirty = false;
    pictureComposed = false;
}

void CVelmoraView::OnPrepareTimer(wxTimerEvent&) {
    if (destroying)
        return;
    if (WaitsForTree()) {
        PrepareOverlayText();
        return;
    }
    if (pictureDirty && IsShownOnScreen())
        RenderPicture();
}

void CVelmoraView::PrepareOverlayText() {
    if (overlayTextPrepared)
        return;
    overlayTextPrepared = true;
    // The first text drawn in a font loads the font and draws each of its glyphs: done once here,
    // while the document waits for its tree, the first picture's overlay does not pay for it.
    wxBitmap bitmap(64, 64);
    wxMemoryDC dc(bitmap);
    const wxFont font = OverlayFont(dc.GetPPI().y);
    if (font.IsOk())
        dc.SetFont(font);
    dc.DrawText(wxS("0123456789 .,:;/-+()%=x abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0, 0);
}

bool CVelmoraView::WaitsForTree() const {
    return document && !document->GetRoot();
}

bool CVelmoraView::ComposePicture() {
    // Every change to what is drawn over the picture renders the picture again, so a paint that
    // follows none (the toolkit's own, after a layout) only copies the back buffer.
    if (pictureComposed)
        return false;
    const std::vector<size_t> visible = VisibleViewports();
    const size_t active = ActiveViewport();
    for (size_t index : visible)
        DrawViewportOverlay(index);
    EnterCell(active);
    if (document)
        document->GetSelection().Draw(graphics);
    tool->Draw(graphics);
    LeaveCell();
    if (visible.size() > 1) {
        CViewportPainter painter(backDC, *wxWHITE);
        for (size_t index : visible)
            if (index != active)
                painter.DrawFrame(GetViewportRect(index), false);
        painter.DrawFrame(GetViewportRect(active), true);
    }
    pictureComposed = true;
    return true;
}

void CVelmoraView::Draw(wxDC& target) {
    int width = 0, height = 0;
    wxWindow::GetClientSize(&width, &height);
    if (VisibleViewports().size() == 1 && WaitsForTree()) {
        // Nothing but black until the document has its tree. Filled straight on the window, the
        // paints of a new tab while its folder is scanned spare the back buffer's first fill and
        // the copies of it; the picture is rendered when the tree arrives.
        target.SetBackground(*wxBLACK_BRUSH);
        target.Clear();
        if (!overlayTextPrepared && !prepareTimer.IsRunning())
            prepareTimer.StartOnce(0);
        return;
    }
    if (pictureDirty)
        RenderPicture();
    const bool changed = ComposePicture();
    displayCopy.Paint(target, backDC, width, height, changed);
    if (refreshProbe) {
        refreshProbe = false;
        if (probeInside)
            ShowProbe();
    }
}

void CVelmoraView::DrawViewportPicture(size_t index) {
    const wxRect cell = GetViewportRect(index);
    CBaseObject* object = GetViewportObject(index);
    CViewMapping& viewportMapping = GetViewportMapping(index);
    EnterCell(index);
    graphics->SetCoordsMapping(&viewportMapping);
    // Labels come over every shape, the selected measurements' over the other labels.
    CWxGraphicsImpl& labels = LabelGraphics();
    labels.SetLabelArea(LabelBox{0, 0, cell.width, cell.height});
    labels.SetLabelAvoid(OverlayBoxes(index, cell.width, cell.height));
    labels.BeginLabels();
    if (object)
        object->Draw(graphics);
    const CSelection* selection = document && index == ActiveViewport() ? &document->GetSelection() : nullptr;
    labels.EndLabels([selection](const void* owner) {
        if (selection)
            for (const auto& item : selection->GetItems())
                if (static_cast<const void*>(item.get()) == owner)
                    return true;
        return false;
    });
    const std::wstring reason = COverlayText::CannotShowReason(object);
    if (index == ActiveViewport())
        cannotShowReason = reason;
    DrawCannotShowReason(reason, cell.width, cell.height);
    if (document && VisibleViewports().size() > 1) {
        CViewportPainter painter(backDC, *wxWHITE);
        painter.DrawReferenceLines(
            CViewportPainter::ReferenceLines(document->GetLayout(), index, viewportMapping));
    }
    LeaveCell();
}

void CVelmoraView::DrawViewportOverlay(size_t index) {
    if (!IsOverlayVisible() || !document)
        return;
    const wxRect cell = GetViewportRect(index);
    EnterCell(index);
    DrawOverlay(index, cell.width, cell.height);
    LeaveCell();
}

std::vector<LabelBox> CVelmoraView::OverlayBoxes(size_t index, int clientWidth, int clientHeight) {
    if (!IsOverlayVisible() || !document)
        return {};
    const COverlayText overlay =
        COverlayText::Of(GetViewportObject(index), GetViewportMapping(index).GetZoom());
    if (!overlay.IsPresent())
        return {};
    // Where DrawOverlay puts the four blocks, measured in the overlay's font.
    wxDCFontChanger fontChanger(backDC);
    const wxFont font = OverlayFont(backDC.GetPPI().y);
    if (font.IsOk())
        fontChanger.Set(font);
    const std::wstring position = document->GetLayout().PositionText(index);
    const std::wstring bottomLeft =
        position.empty() ? overlay.GetBottomLeft() : position + L"\n" + overlay.GetBottomLeft();
    auto measure = [this](const std::wstring& text) {
        wxCoord w = 0, h = 0;
        backDC.GetMultiLineTextExtent(wxString(text), &w, &h);
        return wxSize(w, h);
    };
    const wxSize topLeft = measure(overlay.GetTopLeft());
    const wxSize topRight = measure(overlay.GetTopRight());
    const wxSize lowerLeft = measure(bottomLeft);
    const wxSize lowerRight = measure(overlay.GetBottomRight());
    const int m = kOverlayMargin;
    return {LabelBox{m, m, topLeft.x, topLeft.y},
            LabelBox{clientWidth - m - topRight.x, m, topRight.x, topRight.y},
            LabelBox{m, clientHeight - m - lowerLeft.y, lowerLeft.x, lowerLeft.y},
            LabelBox{clientWidth - m - lowerRight.x, clientHeight - m - lowerRight.y, lowerRight.x,
                     lowerRight.y}};
}

void CVelmoraView::DrawCannotShowReason(const std::wstring& reason, int clientWidth, int clientHeight) {
    if (reason.empty())
        return;
    wxDCTextColourChanger colour(backDC, *wxWHITE);
    const int backgroundMode = backDC.GetBackgroundMode();
    backDC.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    backDC.DrawLabel(wxString(reason), wxRect(0, 0, clientWidth, clientHeight),
                     wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL);
    backDC.SetBackgroundMode(backgroundMode);
}

void CVelmoraView::DrawOverlay(size_t index, int clientWidth, int clientHeight) {
    CBaseObject* object = GetViewportObject(index);
    CViewMapping& viewportMapping = GetViewportMapping(index);
    const COverlayText overlay = COverlayText::Of(object, viewportMapping.GetZoom());
    if (!overlay.IsPresent())
        return;
    CViewportLayout& layout = document->GetLayout();
    const auto settings = GetSettings();
    const wxColour textColour = ToColour(settings ? settings->GetOverlayColor() : 0xFFFFFF);
    wxDCTextColourChanger colour(backDC, textColour);
    CViewportPainter painter(backDC, textColour);
    wxDCFontChanger fontChanger(backDC);
    const wxFont font = OverlayFont(backDC.GetPPI().y);
    if (font.IsOk())
        fontChanger.Set(font);

    const wxRect inner(kOverlayMargin, kOverlayMargin, clientWidth - 2 * kOverlayMargin,
                       clientHeight - 2 * kOverlayMargin);
    painter.DrawOutlinedLabel(wxString(overlay.GetTopLeft()), inner, wxALIGN_LEFT | wxALIGN_TOP);
    painter.DrawOutlinedLabel(wxString(overlay.GetTopRight()), inner, wxALIGN_RIGHT | wxALIGN_TOP);

    wxCoord w = 0, h = 0;
    // The image's place in its series heads the series block.
    const std::wstring position = layout.PositionText(index);
    const wxString bottomLeft(position.empty() ? overlay.GetBottomLeft()
                                               : position + L"\n" + overlay.GetBottomLeft());
    backDC.GetMultiLineTextExtent(bottomLeft, &w, &h);
    painter.DrawOutlinedLabel(bottomLeft,
                              wxRect(kOverlayMargin, clientHeight - h - kOverlayMargin, clientWidth, h),
                              wxALIGN_LEFT | wxALIGN_TOP);
    const wxString bottomRight(overlay.GetBottomRight());
    backDC.GetMultiLineTextExtent(bottomRight, &w, &h);
    painter.DrawOutlinedLabel(bottomRight,
                              wxRect(-kOverlayMargin, clientHeight - h - kOverlayMargin, clientWidth, h),
                              wxALIGN_RIGHT | wxALIGN_TOP);

    const wxSize cell(clientWidth, clientHeight);
    painter.DrawMarkers(layout.MarkersOn(index), cell, kOverlayMargin);
    painter.DrawScaleBar(CViewportPainter::ScaleBarFor(object, viewportMapping.GetZoom(), clientWidth), cell,
                         kOverlayMargin);
}

void CVelmoraView::OnSize(wxSizeEvent& event) {
    int width = 0, height = 0;
    wxWindow::GetClientSize(&width, &height);
    if (backBitmap.GetWidth() < width || backBitmap.GetHeight() < height) {
        // Grown to the largest size seen on each axis, never shrunk.
        backDC.SelectObject(wxNullBitmap);
        backBitmap =
            wxBitmap(std::max(width, backBitmap.GetWidth()), std::max(height, backBitmap.GetHeight()));
        backDC.SelectObject(backBitmap);
    }
    for (size_t index : VisibleViewports())
        if (index != mappedViewport)
            viewportMappings[index]->GetMapping().OnResize();
    mapping.OnResize();
    event.Skip();
}

// --- Hosts ----------------------------------------------------------------------------------

void CVelmoraView::Invalidate() {
    InvalidatePicture();
}

void CVelmoraView::InvalidatePicture() {
    pictureDirty = true;
    if (!destroying)
        Refresh(false);
}

void CVelmoraView::CaptureMouse() {
    if (!wxWindow::HasCapture())
        wxWindow::CaptureMouse();
}

void CVelmoraView::ReleaseMouse() {
    if (wxWindow::HasCapture())
        wxWindow::ReleaseMouse();
    heldCursor = wxNullCursor;
}

void CVelmoraView::SetCursor(CursorId cursor) {
    heldCursor = GetToolCursor(cursor);
    wxWindow::SetCursor(heldCursor);
}

void CVelmoraView::StartAnimationTimer(int periodMilliseconds) {
    animationTimer.Start(std::max(1, periodMilliseconds));
}

void CVelmoraView::StopAnimationTimer() {
    animationTimer.Stop();
}

void CVelmoraView::ScheduleFinishSteps() {
    // Runs after the events already queued (a held key's repeats, a wheel's notches), which only
    // move the document's place; the image where they end is then loaded and painted once.
    CallAfter([this] {
        if (document && !destroying)
            document->FinishSteps();
    });
}

void CVelmoraView::UpdateNow() {
    wxWindow::Update();
}

bool CVelmoraView::HasScrollBar(bool horizontal) {
    return Axis(horizontal).shown;
}

void CVelmoraView::Print(bool direct) {
    if (frameHost)
        frameHost->Print(document, direct);
}

void CVelmoraView::PrintPreview() {
    if (frameHost)
        frameHost->PrintPreview(document);
}

void CVelmoraView::GetClientSize(int& width, int& height) {
    // The view's mapping is the active viewport's: its window is that viewport's cell.
    const wxRect cell = GetViewportRect(mappedViewport);
    width = cell.width;
    height = cell.height;
}

bool CVelmoraView::GetObjectBounds(RectF& bounds) {
    CBaseObject* object = document ? document->GetCurrentObject() : nullptr;
    if (!object)
        return false;
    const CBounds b = object->GetBounds();
    bounds = RectF{b.left, b.top, b.right, b.bottom};
    return true;
}

// The position is the one last given, not the bar's live value: GTK moves the thumb itself
// while it is dragged, and the mapping compares against where the picture really is.
int CVelmoraView::GetScrollPos(bool horizontal) {
    return Axis(horizontal).position;
}

void CVelmoraView::SetScrollRange(bool horizontal, int minimum, int maximum) {
    ScrollAxis& axis = Axis(horizontal);
    axis.minimum = minimum;
    axis.maximum = std::max(minimum, maximum);
    ApplyScrollbar(horizontal);
}

void CVelmoraView::SetScrollPos(bool horizontal, int position) {
    ScrollAxis& axis = Axis(horizontal);
    axis.position = position;
    if (axis.shown)
        wxWindow::SetScrollPos(horizontal ? wxHORIZONTAL : wxVERTICAL, position - axis.minimum);
}

void CVelmoraView::ShowScrollBar(bool horizontal, bool show) {
    Axis(horizontal).shown = show;
    ApplyScrollbar(horizontal);
}

// wx bars run from 0 with a thumb: the range is the overhang plus one client extent as thumb.
void CVelmoraView::ApplyScrollbar(bool horizontal) {
    const ScrollAxis& axis = Axis(horizontal);
    const int orientation = horizontal ? wxHORIZONTAL : wxVERTICAL;
    if (!axis.shown || axis.maximum <= axis.minimum) {
        wxWindow::SetScrollbar(orientation, 0, 0, 0);
        return;
    }
    int width = 0, height = 0;
    wxWindow::GetClientSize(&width, &height);
    const int thumb = std::max(1, horizontal ? width : height);
    const int length = axis.maximum - axis.minimum;
    const int position = std::clamp(axis.position - axis.minimum, 0, length);
    wxWindow::SetScrollbar(orientation, position, thumb, length + thumb);
}

void CVelmoraView::ScrollWindow(int, int) {
    // Every scroll also marks the whole picture dirty, so moving the old pixels first would
    // only be painted over.
}

void CVelmoraView::ShowZoom(float zoom) {
    if (frameHost)
        frameHost->ShowZoom(zoom);
}

// --- Input ----------------------------------------------------------------------------------

Point CVelmoraView::ToImage(const wxPoint& position) {
    const wxPoint origin = GetViewportRect(mappedViewport).GetTopLeft();
    Point point{static_cast<float>(position.x - origin.x), static_cast<float>(position.y - origin.y)};
    mapping.WindowToImagePoint(point);
    return point;
}

unsigned CVelmoraView::MouseFlags(const wxMouseEvent& event) {
    unsigned flags = 0;
    if (event.LeftIsDown())
        flags |= MOUSE_LBUTTON;
    if (event.RightIsDown())
        flags |= MOUSE_RBUTTON;
    if (event.ShiftDown())
        flags |= MOUSE_SHIFT;
    if (event.ControlDown())
        flags |= MOUSE_CONTROL;
    if (event.MiddleIsDown())
        flags |= MOUSE_MBUTTON;
    return flags;
}

void CVelmoraView::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    // A press into another viewport only makes it active: the tools act from the next press on.
    const std::optional<size_t> hit = ViewportAt(event.GetPosition());
    if (hit && *hit != ActiveViewport() && document && document->ActivateViewport(*hit))
        return;
    const Point point = ToImage(event.GetPosition());
    tool->OnLButtonDown(MouseFlags(event), point);
}

void CVelmoraView::OnLeftUp(wxMouseEvent& event) {
    tool->OnLButtonUp(MouseFlags(event), ToImage(event.GetPosition()));
}

void CVelmoraView::OnLeftDoubleClick(wxMouseEvent& event) {
    const Point point = ToImage(event.GetPosition());
    if (DoubleClickMaximizes(point)) {
        document->ToggleMaximizeViewport();
        return;
    }
    if (frameHost)
        frameHost->ToggleFullScreen();
    tool->OnLButtonDblClk(MouseFlags(event), point);
}

bool CVelmoraView::DoubleClickMaximizes(const Point& point) const {
    if (!document || document->GetLayout().GetGrid().Count() < 2)
        return false;
    if (tool->GetMode() == TOOL_PAN)
        return true;
    if (tool->GetMode() != TOOL_SELECT)
        return false;
    // On an annotation the double-click stays the select tool's.
    CImageObject* image = document->GetCurrentImage();
    return !image || !image->FindAnnotationAt(point.x, point.y);
}

void CVelmoraView::OnRightDown(wxMouseEvent& event) {
    SetFocus();
    // The context menu acts on the viewport it was opened over.
    const std::optional<size_t> hit = ViewportAt(event.GetPosition());
    if (hit && *hit != ActiveViewport() && document)
        document->ActivateViewport(*hit);
    const Point point = ToImage(event.GetPosition());
    tool->OnRButtonDown(MouseFlags(event), point);
}

void CVelmoraView::OnRightUp(wxMouseEvent& event) {
    tool->OnRButtonUp(MouseFlags(event), ToImage(event.GetPosition()));
    if (!frameHost)
        return;
    // The menu's commands reach the frame, which routes them back through OnCmdMsg.
    std::unique_ptr<wxMenu> menu(frameHost->CreateContextMenu());
    if (menu)
        PopupMenu(menu.get(), event.GetPosition());
}

void CVelmoraView::OnMotion(wxMouseEvent& event) {
    const Point point = ToImage(event.GetPosition());
    tool->OnMouseMove(MouseFlags(event), point);
    probePosition = event.GetPosition();
    probeInside = true;
    ShowProbe();
}

void CVelmoraView::OnLeaveWindow(wxMouseEvent& event) {
    event.Skip();
    probeInside = false;
    ShowProbe();
}

void CVelmoraView::ShowProbe() {
    if (!frameHost)
        return;
    // Only the image's values are read here: the probe never renders the picture.
    std::wstring text;
    const std::optional<size_t> hit = probeInside ? ViewportAt(probePosition) : std::nullopt;
    if (hit && *hit == mappedViewport) {
        text = PixelProbeText(document->GetCurrentImage(), ToImage(probePosition));
    } else if (hit) {
        // Another viewport's value, through that viewport's own mapping.
        const wxPoint origin = GetViewportRect(*hit).GetTopLeft();
        Point point{static_cast<float>(probePosition.x - origin.x),
                    static_cast<float>(probePosition.y - origin.y)};
        GetViewportMapping(*hit).WindowToImagePoint(point);
        text = PixelProbeText(AsImage(GetViewportObject(*hit)), point);
    }
    frameHost->ShowPixelValue(text);
}

void CVelmoraView::OnWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    // Deltas in 120ths of a notch, whatever the toolkit's unit.
    const int unit = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    const int delta = event.GetWheelRotation() * 120 / unit;
    const int lines = event.GetLinesPerAction() > 0 ? event.GetLinesPerAction() : 3;
    // The wheel steps the viewport it turns over.
    const std::optional<size_t> hit = ViewportAt(event.GetPosition());
    if (hit && *hit != ActiveViewport() && document)
        document->ActivateViewport(*hit);
    unsigned flags = 0;
    if (event.ShiftDown())
        flags |= MOUSE_SHIFT;
    if (event.ControlDown())
        flags |= MOUSE_CONTROL;
    if (!commands->OnMouseWheel(flags, delta, lines))
        event.Skip();
}

void CVelmoraView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    heldCursor = wxNullCursor;
    tool->OnCaptureLost();
}

void CVelmoraView::OnKeyDown(wxKeyEvent& event) {
    const int stepBefore = tool->GetStep();
    tool->OnKeyDown(VirtualKeyOf(event.GetKeyCode()), 1, 0);
    // A key that ended a tool operation (Esc cancelling a drag) is the tool's; every other key
    // goes on to the frame's accelerators.
    if (stepBefore != 0 && tool->GetStep() == 0)
        return;
    event.Skip();
}

void CVelmoraView::OnKeyUp(wxKeyEvent& event) {
    tool->OnKeyUp(VirtualKeyOf(event.GetKeyCode()), 1, 0);
    event.Skip();
}

void CVelmoraView::OnSetCursor(wxSetCursorEvent& event) {
    // While the mouse is captured the cursor asked for at the press stays, as the platform
    // sends no cursor queries to a captured window elsewhere.
    if (wxWindow::HasCapture() && heldCursor.IsOk()) {
        event.SetCursor(heldCursor);
        return;
    }
    const Point point = ToImage(wxPoint(event.GetX(), event.GetY()));
    const CursorId id = tool->OnSetCursor(point, kMouseMoveMessage);
    const wxCursor cursor = id != CURSOR_NONE ? GetToolCursor(id) : wxNullCursor;
    if (cursor.IsOk())
        event.SetCursor(cursor);
    else
        event.Skip();
}

void CVelmoraView::OnScroll(wxScrollWinEvent& event) {
    const bool horizontal = event.GetOrientation() == wxHORIZONTAL;
    const wxEventType type = event.GetEventType();
    int request = SCROLL_END;
    if (type == wxEVT_SCROLLWIN_TOP)
        request = SCROLL_TOP;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        request = SCROLL_BOTTOM;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        request = SCROLL_LINE_UP;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        request = SCROLL_LINE_DOWN;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        request = SCROLL_PAGE_UP;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        request = SCROLL_PAGE_DOWN;
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK)
        request = SCROLL_THUMB_TRACK;
    else if (type == wxEVT_SCROLLWIN_THUMBRELEASE)
        request = SCROLL_THUMB_POSITION;
    mapping.OnScroll(horizontal, request, event.GetPosition() + Axis(horizontal).minimum);
    // The bar may have moved on its own; put it where the mapping says.
    ApplyScrollbar(horizontal);
}

void CVelmoraView::OnTimer(wxTimerEvent&) {
    commands->OnTimer();
}
