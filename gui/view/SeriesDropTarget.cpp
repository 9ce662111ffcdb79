/*
 * Carries a series from the thumbnail strip to a viewport by drag and drop, and hands dropped
 * files to a callback. The drag bytes are two hex pointer texts, document then series; decoding
 * never dereferences them but matches the text against the document's own address and then against
 * each series the container holds. The target receives either the custom series format or a file
 * list through one composite data object, and a series drop shows the series' first image in the
 * viewport hit and makes that viewport active.
 */
#include "view/SeriesDropTarget.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "document/VelmoraDoc.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/ImageWalk.h"

namespace {

// Lower-case hex without prefix, so address 0x7f3a10 gives "7f3a10"; the same pointer always gives
// the same text, which the comparison relies on.
std::string Address(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

} // namespace

wxDataFormat GetSeriesDataFormat() {
    static const wxDataFormat format("application/x-velmora-series");
    return format;
}

std::string EncodeSeriesDrag(const CVelmoraDoc* document, const CDicomSeries* series) {
    return Address(document) + ":" + Address(series);
}

CDicomSeries* DecodeSeriesDrag(CVelmoraDoc& document, const std::string& bytes) {
    const std::string prefix = Address(&document) + ":";
    // Bytes shorter than the prefix, or made for another document, fail here.
    if (bytes.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    const std::string wanted = bytes.substr(prefix.size());
    CDicomContainer* container = document.GetContainer();
    if (!container)
        return nullptr;
    CDicomSeries* found = nullptr;
    // Every series is visited and the first whose address text matches is kept; text matching none
    // of them yields null.
    ForEachSeries(*container, [&](CDicomSeries& series) {
        if (!found && Address(&series) == wanted)
            found = &series;
    });
    return found;
}

CSeriesDropTarget::CSeriesDropTarget(CVelmoraDoc* document, HitTest hitTest, FileOpener openFiles)
    : document(document), hitTest(std::move(hitTest)), openFiles(std::move(openFiles)),
      received(new wxDataObjectComposite), series(new wxCustomDataObject(GetSeriesDataFormat())),
      files(new wxFileDataObject) {
    // The series format is the preferred one, added first.
    received->Add(series, true);
    received->Add(files);
    SetDataObject(received); // owns the parts, and is owned by the target from here
}

wxDragResult CSeriesDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) {
    // A file drag keeps the toolkit's suggested result anywhere in the window, but only when a
    // file opener was given; a series drag is accepted only over a viewport.
    if (openFiles && GetMatchingPair() == files->GetFormat())
        return suggested;
    return hitTest && hitTest(wxPoint(x, y)) ? wxDragCopy : wxDragNone;
}

wxDragResult CSeriesDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
    if (!GetData())
        return wxDragNone;
    // The format actually received decides which part holds the data; a missing or failing file
    // opener ends the drop as wxDragNone.
    if (received->GetReceivedFormat() == files->GetFormat())
        return openFiles && openFiles(files->GetFilenames()) ? suggested : wxDragNone;
    // The custom object's raw bytes are taken with their size, as they carry no terminating zero.
    const std::string bytes(static_cast<const char*>(series->GetData()), series->GetSize());
    return DropSeries(wxPoint(x, y), bytes) ? wxDragCopy : wxDragNone;
}

bool CSeriesDropTarget::DropSeries(const wxPoint& point, const std::string& bytes) {
    if (!document || !hitTest)
        return false;
    const std::optional<size_t> viewport = hitTest(point);
    // Decoding is skipped when no viewport is hit; each later step needs the one before it.
    CDicomSeries* series = viewport ? DecodeSeriesDrag(*document, bytes) : nullptr;
    CDCMImageObject* first = series ? series->GetImage(0, false) : nullptr;
    // False also when the layout refuses the image, and the viewport is then not activated.
    if (!first || !document->GetLayout().ShowInViewport(*viewport, first))
        return false;
    // The viewport dropped on becomes the active one, so the tree, the status bar and the keys
    // follow the series just placed; activating makes its image current and tells the observers.
    document->ActivateViewport(*viewport);
    return true;
}
