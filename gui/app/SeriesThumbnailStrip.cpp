/*
 * Lists the series of the active document's container in a vertically scrolled pane, one cell
 * each, showing a picture, the description, the modality with the series number, and the image
 * count. Observer notices drive it: a load bumps the tree generation, clears the cache and
 * rebuilds, while image, current-object and layout notices move the highlight to the active
 * viewport's series. Thumbnails missing from the cache are posted to a worker, whose results reach
 * Deliver on the UI thread through CallAfter, and Deliver drops results from an older generation.
 * A click makes a series' first image current, a drag carries the series as custom data, and
 * OnCmdMsg toggles the pane.
 */
#include "app/SeriesThumbnailStrip.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include <wx/aui/framemanager.h>
#include <wx/dcbuffer.h>
#include <wx/dnd.h>
#include <wx/settings.h>

#include "document/CmdUI.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/ImageWalk.h"
#include "picture/Picture.h"
#include "view/SeriesDropTarget.h"
#include "view/WxPicture.h"

namespace {

// This margin, in pixels, surrounds the picture square and the text block in each cell.
constexpr int kMargin = 4;
// This text is drawn in a square whose thumbnail has not arrived yet.
const wchar_t* const kPending = L"...";

std::wstring CountText(size_t count) {
    // For example, a count of 1 gives "1 image" and a count of 0 gives "0 images".
    return std::to_wstring(count) + (count == 1 ? L" image" : L" images");
}

} // namespace

CSeriesThumbnailStrip::CSeriesThumbnailStrip(wxWindow* parent)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxSize(220, 240), wxVSCROLL | wxBORDER_NONE,
                       kPaneName) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A horizontal rate of 0 leaves only vertical scrolling, at 8 pixels per unit.
    SetScrollRate(0, 8);
    Bind(wxEVT_PAINT, &CSeriesThumbnailStrip::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSeriesThumbnailStrip::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CSeriesThumbnailStrip::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CSeriesThumbnailStrip::OnMotion, this);
    Bind(wxEVT_SIZE, &CSeriesThumbnailStrip::OnSize, this);
}

CSeriesThumbnailStrip::~CSeriesThumbnailStrip() {
    // The flag is set first, so Deliver and OnDocumentGone do no work on a window being torn down.
    destroying = true;
    // Waits for the thread; what it queued for this window goes with the window.
    worker.Stop();
    DetachFromSubject();
}

void CSeriesThumbnailStrip::OnDocumentGone() {
    // No thumbnail of the tree that went is wanted.
    worker.Stop();
    // Bumping the generation makes any Deliver already queued with the old value do nothing.
    ++tree;
    cells.clear();
    cache.Clear();
    highlighted.reset();
    pressed.reset();
    if (!destroying) {
        LayoutCells();
        Refresh();
    }
}

void CSeriesThumbnailStrip::Update(IObserver*, unsigned code, void*) {
    switch (code) {
    case NOTIFY_LOADED:
        // A new tree: what was made or is being made for the old one is of no use.
        ++tree;
        cache.Clear();
        // The highlight is updated as well, so it follows the active viewport's series.
        Rebuild();
        break;
    case NOTIFY_IMAGE:
    case NOTIFY_CURRENT:
    case NOTIFY_LAYOUT:
        UpdateHighlight();
        break;
    default:
        break;
    }
}

void CSeriesThumbnailStrip::Rebuild() {
    // The cells point at series of the previous tree, and the optional indexes point into the
    // cells, so all of them are reset first.
    cells.clear();
    highlighted.reset();
    pressed.reset();
    std::vector<SeriesThumbnailRequest> pending;
    CVelmoraDoc* doc = GetDocument();
    if (CDicomContainer* container = doc ? doc->GetContainer() : nullptr) {
        ForEachSeries(*container, [&](CDicomSeries& series) {
            const SeriesThumbnailRequest request = DescribeSeries(series);
            Cell cell;
            cell.series = &series;
            cell.thumbnail.series = &series;
            cell.thumbnail.description = request.description;
            cell.thumbnail.seriesNumber = request.seriesNumber;
            cell.thumbnail.imageCount = request.imageCount;
            // A delivered thumbnail is matched to its cell by the series pointer together with
            // this first path.
            cell.thumbnail.sourcePath = request.paths.empty() ? std::wstring() : request.paths.front();
            // A cache hit fills the cell at once, and only misses are sent to the worker.
            if (const SeriesThumbnail* kept = cache.Find(request))
                Place(cell, *kept);
            else
                pending.push_back(request);
            cells.push_back(std::move(cell));
        });
    }
    LayoutCells();
    UpdateHighlight();
    Refresh();
    // What waited for an earlier rebuild gives way; the thumbnail in hand still arrives and is kept.
    const unsigned madeFor = tree;
    // The callback wraps each thumbnail in CallAfter, so Deliver runs on the UI thread's event
    // loop with the generation captured here.
    const bool posted = worker.Post(
        pending,
        [this, madeFor](SeriesThumbnail made) {
            CallAfter([this, madeFor, made = std::move(made)] { Deliver(madeFor, made); });
        },
        kPictureSide);
    if (!posted) // no thread to be had: made here, once
        for (const SeriesThumbnailRequest& request : pending)
            Deliver(madeFor, MakeSeriesThumbnail(request, kPictureSide));
}

void CSeriesThumbnailStrip::Deliver(unsigned madeFor, const SeriesThumbnail& made) {
    // A thumbnail of a tree that has gone may carry the address of a series of the new one.
    if (madeFor != tree || destroying)
        return;
    // Storing it in the cache lets a later rebuild of the same tree reuse it. Every matching cell
    // is updated, and only its rectangle is repainted.
    cache.Store(made);
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].series == made.series && cells[i].thumbnail.sourcePath == made.sourcePath) {
            Place(cells[i], made);
            RefreshRect(GetCellRect(i));
        }
}

void CSeriesThumbnailStrip::Place(Cell& cell, const SeriesThumbnail& made) {
    // The label is the tree's as it is now; the picture and what the file said come from `made`.
    cell.thumbnail.modality = made.modality;
    cell.thumbnail.picture = made.picture;
    cell.thumbnail.placeholder = made.placeholder;
    cell.thumbnail.reason = made.reason;
    cell.made = true;
    // The conversion happens once here so painting only draws. A null picture leaves the bitmap
    // invalid, and the placeholder text is drawn instead.
    cell.bitmap = made.picture ? wxBitmap(ToWxImage(*made.picture)) : wxBitmap();
}

bool CSeriesThumbnailStrip::IsComplete() const {
    // This also returns true when there are no cells.
    return std::all_of(cells.begin(), cells.end(), [](const Cell& cell) { return cell.made; });
}

void CSeriesThumbnailStrip::UpdateHighlight() {
    std::optional<size_t> now;
    // When several cells hold the shown series, the last one wins.
    if (CVelmoraDoc* doc = GetDocument())
        if (CDicomSeries* shown = doc->GetLayout().GetActiveViewport().series)
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i].series == shown)
                    now = i;
    // An unchanged highlight needs no repaint or scroll.
    if (now == highlighted)
        return;
    highlighted = now;
    Refresh();
    if (!now)
        return;
    // Scrolled into sight when it is not.
    const wxRect cell = GetCellRect(*now);
    const wxSize client = GetClientSize();
    if (cell.GetTop() < 0 || cell.GetBottom() > client.y) {
        int unitX = 0, unitY = 0;
        GetScrollPixelsPerUnit(&unitX, &unitY);
        // This puts the cell's top at the top of the view; for example, cell 5 with a cell height
        // of 72 and 8-pixel units scrolls to unit 45. The unitY check avoids dividing by zero.
        if (unitY > 0)
            Scroll(-1, static_cast<int>(*now) * CellHeight() / unitY);
    }
}

int CSeriesThumbnailStrip::CellHeight() const {
    // A cell is as tall as the larger of the picture side and three text lines, plus a margin
    // above and below.
    return std::max(kPictureSide, 3 * GetCharHeight()) + 2 * kMargin;
}

void CSeriesThumbnailStrip::LayoutCells() {
    // Only the height is set, and -1 keeps the virtual width as it is.
    SetVirtualSize(-1, static_cast<int>(cells.size()) * CellHeight());
}

wxRect CSeriesThumbnailStrip::GetCellRect(size_t index) const {
    // The rectangle is in client coordinates, so its top is negative for a cell scrolled above the
    // view. Its width is at least the picture plus both margins.
    const wxPoint top = CalcScrolledPosition(wxPoint(0, static_cast<int>(index) * CellHeight()));
    return wxRect(top.x, top.y, std::max(GetClientSize().x, kPictureSide + 2 * kMargin), CellHeight());
}

std::optional<size_t> CSeriesThumbnailStrip::CellAt(const wxPoint& point) const {
    const wxPoint logical = CalcUnscrolledPosition(point);
    // Points above, left of, or right of the client width hit no cell. The max with 1 covers a
    // zero-width client.
    if (logical.y < 0 || logical.x < 0 || logical.x >= std::max(GetClientSize().x, 1))
        return std::nullopt;
    // For example, a logical y of 150 with a cell height of 72 gives index 2.
    const size_t index = static_cast<size_t>(logical.y / CellHeight());
    return index < cells.size() ? std::optional<size_t>(index) : std::nullopt;
}

void CSeriesThumbnailStrip::ShowSeries(size_t index) {
    CVelmoraDoc* doc = GetDocument();
    if (!doc || index >= cells.size())
        return;
    CDCMImageObject* first = cells[index].series->GetImage(0, false);
    // A series without a first image does nothing on a click.
    if (!first)
        return;
    // As the browser does when the user picks an image, then the image navigation's notice, so
    // the tree selects it too.
    doc->SetCurrentObject(first);
    doc->GetSubject()->Notify(this, NOTIFY_CURRENT, nullptr);
    doc->GetSubject()->Notify(this, NOTIFY_IMAGE, static_cast<CBaseObject*>(first));
    UpdateHighlight();
}

bool CSeriesThumbnailStrip::OnCmdMsg(unsigned id, CCmdUI* update) {
    if (id != ID_VIEW_SERIES_THUMBNAILS)
        return false;
    // When the pane is not managed by AUI, returning false lets the command go on along the
    // routing chain.
    wxAuiManager* manager = wxAuiManager::GetManager(this);
    if (!manager)
        return false;
    wxAuiPaneInfo& pane = manager->GetPane(this);
    if (!pane.IsOk())
        return false;
    // A non-null update is a state query that asks for the check mark to show visibility. A null
    // update means execute, which toggles the pane and applies the change.
    if (update) {
        update->Enable(true);
        update->SetCheck(pane.IsShown());
    } else {
        pane.Show(!pane.IsShown());
        manager->Update();
    }
    return true;
}

void CSeriesThumbnailStrip::StartDrag(size_t index) {
    CVelmoraDoc* doc = GetDocument();
    if (!doc || index >= cells.size())
        return;
    // The drag carries the document and series encoded as bytes in the custom series format, and
    // copying is the only operation allowed.
    const std::string bytes = EncodeSeriesDrag(doc, cells[index].series);
    wxCustomDataObject data(GetSeriesDataFormat());
    data.SetData(bytes.size(), bytes.data());
    wxDropSource source(data, this);
    source.DoDragDrop(wxDrag_CopyOnly);
}

void CSeriesThumbnailStrip::OnLeftDown(wxMouseEvent& event) {
    // The cell may be none, and in that case no click or drag follows.
    pressed = CellAt(event.GetPosition());
    pressPoint = event.GetPosition();
    event.Skip();
}

void CSeriesThumbnailStrip::OnLeftUp(wxMouseEvent& event) {
    const std::optional<size_t> released = CellAt(event.GetPosition());
    // It is a click only when the press and the release fall on the same cell. The exchange also
    // clears the press.
    const std::optional<size_t> clicked = std::exchange(pressed, std::nullopt);
    if (clicked && released == clicked)
        ShowSeries(*clicked);
    event.Skip();
}

void CSeriesThumbnailStrip::OnMotion(wxMouseEvent& event) {
    event.Skip();
    // The tip says why a placeholder has no picture, or else names the series in full.
    const std::optional<size_t> over = CellAt(event.GetPosition());
    wxString tip;
    if (over) {
        const SeriesThumbnail& label = cells[*over].thumbnail;
        // A placeholder's reason takes precedence over the description.
        tip = label.reason.empty() ? label.description : label.reason;
    }
    // The tip is set only on a change, so it is not reset on every mouse move.
    if (GetToolTipText() != tip)
        SetToolTip(tip);
    if (!pressed || !event.LeftIsDown())
        return;
    const wxPoint moved = event.GetPosition() - pressPoint;
    // A drag starts once either axis has moved at least the system drag distance, and never less
    // than 3 pixels.
    const int threshold = std::max(3, wxSystemSettings::GetMetric(wxSYS_DRAG_X, this));
    if (std::abs(moved.x) < threshold && std::abs(moved.y) < threshold)
        return;
    const size_t index = *pressed;
    // The press is cleared before the drag, so the release that ends it does not count as a click.
    pressed.reset();
    StartDrag(index);
}

void CSeriesThumbnailStrip::OnSize(wxSizeEvent& event) {
    // The whole pane is repainted because the cell width follows the client width.
    Refresh();
    event.Skip();
}

void CSeriesThumbnailStrip::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The look's colours when it gives some (the dark one), else the system's.
    dc.SetBackground(
        wxBrush(UseBgCol() ? GetBackgroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    const wxColour text =
        UseForegroundColour() ? GetForegroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const wxColour grey =
        UseForegroundColour() ? text.ChangeLightness(70) : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    const wxSize client = GetClientSize();
    dc.SetFont(GetFont());
    for (size_t i = 0; i < cells.size(); ++i) {
        const wxRect cell = GetCellRect(i);
        // Cells entirely outside the client area are skipped.
        if (cell.GetBottom() < 0 || cell.GetTop() > client.y)
            continue;
        const Cell& shown = cells[i];
        const bool current = highlighted == i;
        if (current) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
            dc.DrawRectangle(cell);
        }
        const wxRect square(cell.x + kMargin, cell.y + kMargin, kPictureSide, kPictureSide);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(square);
        if (shown.bitmap.IsOk()) {
            // The bitmap is centred in the black square, and a smaller bitmap leaves a black
            // border.
            dc.DrawBitmap(shown.bitmap, square.x + (square.width - shown.bitmap.GetWidth()) / 2,
                          square.y + (square.height - shown.bitmap.GetHeight()) / 2);
        } else {
            dc.SetTextForeground(*wxLIGHT_GREY);
            // A cell still waiting shows "...", and a made cell without a bitmap shows its
            // placeholder text.
            dc.DrawLabel(shown.made ? wxString(shown.thumbnail.placeholder) : wxString(kPending), square,
                         wxALIGN_CENTER);
        }
        const SeriesThumbnail& label = shown.thumbnail;
        const std::wstring description =
            label.description.empty() ? std::wstring(L"No series description") : label.description;
        const std::wstring kind = (label.modality.empty() ? std::wstring(L"?") : label.modality) + L"  #" +
                                  std::to_wstring(label.seriesNumber);
        // The text block sits right of the square, and its width is clamped at zero in a narrow
        // pane.
        const wxRect lines(square.GetRight() + 1 + kMargin, cell.y + kMargin,
                           std::max(0, cell.GetRight() - square.GetRight() - 2 * kMargin), kPictureSide);
        dc.SetTextForeground(current ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : text);
        // Clipping keeps long descriptions inside the cell's text block.
        dc.SetClippingRegion(lines);
        dc.DrawText(description, lines.x, lines.y);
        // The highlighted cell keeps the highlight-text colour on all three lines, and other cells
        // draw the second and third lines in grey.
        if (!current)
            dc.SetTextForeground(grey);
        dc.DrawText(kind, lines.x, lines.y + GetCharHeight());
        dc.DrawText(CountText(label.imageCount), lines.x, lines.y + 2 * GetCharHeight());
        dc.DestroyClippingRegion();
    }
}
