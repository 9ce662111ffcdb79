#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <wx/dnd.h>

class CDicomSeries;
class CVelmoraDoc;

// A series dragged from the thumbnail strip: the format names it, the bytes say which document and
// which series. The bytes are only compared with the document's own series, never followed, so a
// drag from another program (or another tab) cannot point into anything.
wxDataFormat GetSeriesDataFormat();
std::string EncodeSeriesDrag(const CVelmoraDoc* document, const CDicomSeries* series);
// The series of `document` the bytes name; null when they name none of its series.
CDicomSeries* DecodeSeriesDrag(CVelmoraDoc& document, const std::string& bytes);

// Takes a dragged series onto the viewports of a document's view: the hit test maps a point of the
// window the target is installed on to the viewport under it. A drop shows the series' first image
// in that viewport and makes the viewport active. A window has one drop target, so files dropped on
// the same window go to `openFiles` (the main window's file drop never sees them).
class CSeriesDropTarget : public wxDropTarget {
public:
    using HitTest = std::function<std::optional<size_t>(const wxPoint&)>;
    using FileOpener = std::function<bool(const wxArrayString&)>;

    CSeriesDropTarget(CVelmoraDoc* document, HitTest hitTest, FileOpener openFiles = {});

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;

    // What OnData does with the dropped bytes; false when they name no series of the document, the
    // point hits no viewport, or the series has no image.
    bool DropSeries(const wxPoint& point, const std::string& bytes);

private:
    CVelmoraDoc* document;
    HitTest hitTest;
    FileOpener openFiles;
    wxDataObjectComposite* received;
    wxCustomDataObject* series;
    wxFileDataObject* files;
};
