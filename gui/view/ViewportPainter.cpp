/*
 * Turns core results into what a viewport's overlay shows, and draws it on one device context. The
 * static ReferenceLines and ScaleBarFor compute window-space data. The Draw methods then render
 * that data in cell coordinates. Each method that changes the pen or brush sets it back to the
 * null one before returning. DrawOutlinedLabel puts back the background mode it changes.
 */
#include "view/ViewportPainter.h"

#include <cmath>
#include <utility>

#include <wx/dc.h>
#include <wx/graphics.h>

#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
#include "layout/ViewportLayout.h"
#include "view/CrispShapes.h"
#include "view/ViewMapping.h"

const wxColour CViewportPainter::kReferenceLineColour(255, 220, 0);
const wxColour CViewportPainter::kActiveFrameColour(45, 125, 210);

namespace {

// Rounds half away from zero, e.g. (2.5, -1.5) becomes (3, -2).
wxPoint Rounded(const Point& point) {
    return wxPoint(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)));
}

} // namespace

CViewportPainter::CViewportPainter(wxDC& dc, const wxColour& textColour) : dc(dc), textColour(textColour) {}

std::vector<WindowLine> CViewportPainter::ReferenceLines(CViewportLayout& layout, size_t index,
                                                         CViewMapping& mapping) {
    std::vector<WindowLine> lines;
    for (const ReferenceLine& line : layout.ReferenceLinesOn(index)) {
        // Each endpoint is copied first, because ImageToWindowPoint rewrites its argument in
        // place.
        Point from = line.segment.from;
        Point to = line.segment.to;
        mapping.ImageToWindowPoint(from);
        mapping.ImageToWindowPoint(to);
        lines.push_back({Rounded(from), Rounded(to), line.stackBound});
    }
    return lines;
}

ScaleBar CViewportPainter::ScaleBarFor(CBaseObject* object, float zoom, int cellWidth) {
    CImageObject* image = AsImage(object);
    // The negated test also turns away a NaN zoom, not just zero and negative ones.
    if (!image || !(zoom > 0))
        return {};
    // Pixel Spacing or a calibration give millimetres at the patient; a detector's spacing does not.
    const MeasureScale scale = image->GetMeasureScale();
    if (scale.basis != LengthBasis::Millimetres && scale.basis != LengthBasis::Calibrated)
        return {};
    // The horizontal pixel size divided by the zoom gives millimetres per window pixel. The bar
    // may use a third of the cell, e.g. 90 pixels of a 270-pixel cell.
    return ChooseScaleBar(static_cast<double>(scale.x) / zoom, cellWidth / 3.0);
}

void CViewportPainter::DrawReferenceLines(const std::vector<WindowLine>& lines) {
    if (lines.empty())
        return;
    CCrispShapes crisp(dc);
    // Stack-bound lines use half the red and green with no blue, and are thin and dashed, so they
    // stand back from the solid 2-pixel lines.
    const wxColour faint(kReferenceLineColour.Red() / 2, kReferenceLineColour.Green() / 2, 0);
    for (const WindowLine& line : lines) {
        dc.SetPen(line.stackBound ? wxPen(faint, 1, wxPENSTYLE_SHORT_DASH) : wxPen(kReferenceLineColour, 2));
        dc.DrawLine(line.from, line.to);
    }
    dc.SetPen(wxNullPen);
}

void CViewportPainter::DrawMarkers(const OrientationMarkers& markers, const wxSize& cell, int margin) {
    // The markers stay inside the cell less the margin on each side, e.g. a 200×100 cell with
    // margin 8 gives (8, 8, 184, 84). Nothing is drawn when that leaves no room.
    const wxRect inner(margin, margin, cell.x - 2 * margin, cell.y - 2 * margin);
    if (inner.IsEmpty())
        return;
    DrawOutlinedLabel(wxString(markers.left), inner, wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
    DrawOutlinedLabel(wxString(markers.right), inner, wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
    DrawOutlinedLabel(wxString(markers.top), inner, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
    DrawOutlinedLabel(wxString(markers.bottom), inner, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_BOTTOM);
}

void CViewportPainter::DrawScaleBar(const ScaleBar& bar, const wxSize& cell, int margin) {
    const int length = static_cast<int>(std::lround(bar.windowPixels));
    // A bar that rounds to under two pixels, e.g. 1.4 rounding to 1, is not drawn.
    if (length < 2)
        return;
    const wxString label(bar.text);
    wxCoord textWidth = 0, textHeight = 0;
    // The height of a capital letter sets the vertical spacing of the bar and its label.
    dc.GetTextExtent(wxS("H"), &textWidth, &textHeight);
    // Above the bottom marker's line.
    const int y = cell.y - margin - textHeight - 6;
    // Centred, e.g. a 100-pixel bar in a 300-pixel cell runs from 100 to 200.
    const int left = (cell.x - length) / 2;
    const int right = left + length;
    {
        CCrispShapes crisp(dc);
        // A dark edge under the bar, as under the text.
        const std::pair<wxColour, int> strokes[] = {{*wxBLACK, 3}, {textColour, 1}};
        // The black 3-pixel strokes go down first and the 1-pixel text-coloured ones over them.
        // Each pass draws the bar and two end ticks, reaching from one pixel below the bar to four
        // above it.
        for (const auto& [colour, width] : strokes) {
            dc.SetPen(wxPen(colour, width));
            dc.DrawLine(left, y, right, y);
            dc.DrawLine(left, y - 4, left, y + 1);
            dc.DrawLine(right, y - 4, right, y + 1);
        }
        dc.SetPen(wxNullPen);
    }
    // The label is centred over the bar's span, just above the tops of the ticks.
    DrawOutlinedLabel(label, wxRect(left, y - 4 - textHeight, length, textHeight),
                      wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
}

void CViewportPainter::DrawFrame(const wxRect& cell, bool active) {
    // Filled edges cover whole pixels, whatever the device's line rules.
    const int thickness = active ? 2 : 1;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(active ? kActiveFrameColour : wxColour(70, 70, 70)));
    dc.DrawRectangle(cell.x, cell.y, cell.width, thickness);
    // GetBottom and GetRight give the last pixel inside the cell, so each edge lies within it. For
    // example, a cell at y 0 of height 100 with thickness 2 fills rows 98 and 99.
    dc.DrawRectangle(cell.x, cell.GetBottom() + 1 - thickness, cell.width, thickness);
    dc.DrawRectangle(cell.x, cell.y, thickness, cell.height);
    dc.DrawRectangle(cell.GetRight() + 1 - thickness, cell.y, thickness, cell.height);
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

void CViewportPainter::DrawOutlinedLabel(const wxString& text, const wxRect& rect, int alignment) {
    if (text.empty())
        return;
    // The background mode is saved here and restored at the end; the text colour is left as
    // textColour.
    const int backgroundMode = dc.GetBackgroundMode();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    // Eight black copies, each shifted one pixel in a different direction, form the outline, and
    // the text colour is drawn on top of them.
    for (const wxPoint& offset : {wxPoint(-1, -1), wxPoint(0, -1), wxPoint(1, -1), wxPoint(-1, 0),
                                  wxPoint(1, 0), wxPoint(-1, 1), wxPoint(0, 1), wxPoint(1, 1)})
        dc.DrawLabel(text, wxRect(rect.GetPosition() + offset, rect.GetSize()), alignment);
    dc.SetTextForeground(textColour);
    dc.DrawLabel(text, rect, alignment);
    dc.SetBackgroundMode(backgroundMode);
}
