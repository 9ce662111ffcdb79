#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include "geometry/OrientationMarkers.h"
#include "geometry/ScaleBar.h"

class CBaseObject;
class CViewMapping;
class CViewportLayout;
class wxDC;

// A line in window coordinates of a viewport's cell.
struct WindowLine {
    wxPoint from;
    wxPoint to;
    bool stackBound = false;
};

// Draws what a viewport shows over its picture from what the core computes: the reference lines of
// the active slice, the patient directions at the middle of its edges, a scale bar, outlined text
// and its frame. Coordinates are those of the viewport's cell (the caller moves the origin there).
class CViewportPainter {
public:
    // Colour of the lines of the active slice and of the frame of the active viewport.
    static const wxColour kReferenceLineColour;
    static const wxColour kActiveFrameColour;

    CViewportPainter(wxDC& dc, const wxColour& textColour);

    // The reference lines on viewport `index` mapped into its cell through `mapping`.
    static std::vector<WindowLine> ReferenceLines(CViewportLayout& layout, size_t index,
                                                  CViewMapping& mapping);
    // The scale bar for `object` shown at `zoom` in a cell `cellWidth` wide: a third of it at most;
    // none unless the object's pixels have a size in millimetres (Pixel Spacing or a calibration).
    static ScaleBar ScaleBarFor(CBaseObject* object, float zoom, int cellWidth);

    void DrawReferenceLines(const std::vector<WindowLine>& lines);
    void DrawMarkers(const OrientationMarkers& markers, const wxSize& cell, int margin);
    // Centred near the bottom edge, above the bottom marker.
    void DrawScaleBar(const ScaleBar& bar, const wxSize& cell, int margin);
    // The outline of a cell: the active one thick in its colour, the others thin and dark.
    void DrawFrame(const wxRect& cell, bool active);
    // Text with a dark outline, legible on bright and dark picture alike.
    void DrawOutlinedLabel(const wxString& text, const wxRect& rect, int alignment);

private:
    wxDC& dc;
    wxColour textColour;
};
