#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geometry/ImagePlane.h"
#include "geometry/OrientationMarkers.h"
#include "geometry/SeriesPlanes.h"
#include "geometry/SliceStack.h"
#include "geometry/SliceSync.h"
#include "layout/LayoutShape.h"

class CBaseObject;
class CDCMImageObject;
class CDicomSeries;

// What one viewport shows: an object of the document's tree and, for a DICOM image, its series and
// its place in it. The image object carries its own frame, window, flips, turns and annotations.
struct Viewport {
    CBaseObject* object = nullptr;
    CDicomSeries* series = nullptr;
    size_t imageIndex = 0;
};

// A line another viewport's slice draws on a viewport, in the displayed image coordinates of the
// viewport's image; `stackBound` marks the fainter lines of the active series' first and last slices.
struct ReferenceLine {
    ImageSegment segment;
    bool stackBound = false;
};

// The viewports of one document: the grid, what each shows, the active one (which every command,
// tool, key, the status bar, the preset list and the browser tree act on), maximizing, synchronised
// scrolling, hand-made series links and the window link. Pointers into the document's tree are not
// owned; Reset forgets them when the tree goes.
class CViewportLayout {
public:
    using PlaneReader = SeriesPlaneReader;
    static constexpr size_t kMaxViewports = 9;

    // `reader` gives the plane of a series' image; the default reads it from the image's data set or
    // header.
    explicit CViewportLayout(LayoutShape shape = LayoutShape::Single, PlaneReader reader = {});

    // Forgets every viewport's content, the links and the cached planes; keeps the shape and toggles.
    void Reset();
    // Shows `series` in order in the viewports, `first` (an object of the first series, or any
    // object) in the first and the first image of each following series in the next; the first
    // viewport becomes active.
    void Fill(CBaseObject* first, const std::vector<CDicomSeries*>& series);

    LayoutShape GetShape() const { return shape; }
    // A new grid: maximizing ends; empty viewports that come into view get the next series of the
    // last Fill not shown yet; an active viewport that leaves the grid hands over to the first.
    void SetShape(LayoutShape value);
    LayoutGrid GetGrid() const { return GridOf(shape); }
    // The viewports on screen, in reading order: all of the grid, or only the active one while maximized.
    std::vector<size_t> GetVisibleViewports() const;
    bool IsVisible(size_t index) const;
    const Viewport& GetViewport(size_t index) const { return viewports.at(index); }

    size_t GetActive() const { return active; }
    const Viewport& GetActiveViewport() const { return viewports[active]; }
    // Makes a visible viewport active; false (nothing changes) for any other.
    bool SetActive(size_t index);
    bool IsMaximized() const { return maximized; }
    // Shows the active viewport alone, or the whole grid again.
    void ToggleMaximize();

    // Shows `object` in the active viewport (what the browser tree and the image stepping do).
    void ShowInActive(CBaseObject* object);
    // Shows `object` in viewport `viewport` (what dropping a series on it does); false, and nothing
    // changes, for a viewport that is not visible.
    bool ShowInViewport(size_t viewport, CBaseObject* object);
    // Shows image `index` of its series in viewport `index`; false when there is no such image.
    bool ShowImage(size_t viewport, size_t index);

    bool IsSyncEnabled() const { return syncEnabled; }
    void SetSyncEnabled(bool value) { syncEnabled = value; }
    bool IsWindowLinkEnabled() const { return windowLinkEnabled; }
    void SetWindowLinkEnabled(bool value) { windowLinkEnabled = value; }
    bool IsStackBoundsShown() const { return stackBoundsShown; }
    void SetStackBoundsShown(bool value) { stackBoundsShown = value; }

    // After the active viewport's image changed: with synchronisation on, every other visible
    // viewport that follows it moves (see FollowSlice). Returns the viewports that changed.
    std::vector<size_t> FollowActive();
    // What the last FollowActive went by, for the status bar: empty when it went by position or
    // nothing followed, "Synchronized by image number (no position tags)" when by index. After
    // LinkSeries, which viewports it left free and why.
    const std::wstring& GetSyncNote() const { return syncNote; }

    // Links the active viewport with every other visible viewport whose series is parallel to its
    // own (within kLinkToleranceDegrees, both with positions), at the offsets between the slices
    // they show now; afterwards they follow each other by position plus those offsets even without
    // a shared frame of reference. The others stay free, and the note (GetSyncNote) says why. False
    // when nothing was linked.
    bool LinkSeries();
    // Whether the two viewports are linked by hand.
    bool AreLinked(size_t a, size_t b) const;
    // Whether any viewports are linked: what the Link Series command shows checked.
    bool HasLinks() const { return !links.empty(); }
    // Ends every link.
    void Unlink();
    // Ends the links of one viewport (a series dropped on it); the others keep theirs.
    void UnlinkViewport(size_t index);

    // After images or series joined the document's tree (a study still arriving): each viewport
    // finds its image's place again, and the slices of grown series are read again.
    void TreeChanged();

    // The DICOM images of the other visible viewports of the same modality as the active one: what
    // a window change follows to while the window link is on. Empty while it is off.
    std::vector<CDCMImageObject*> WindowLinkTargets();

    // The plane of the image viewport `index` shows (no geometry for pictures and images without it).
    CImagePlane PlaneOf(size_t index);
    // The lines the active viewport's slice (and with stack bounds shown, its series' first and last
    // slices) draw on viewport `index`: none on the active one itself, on a parallel plane, across
    // frames of reference or without geometry.
    std::vector<ReferenceLine> ReferenceLinesOn(size_t index);
    // The edge markers of viewport `index` as its image is displayed now.
    OrientationMarkers MarkersOn(size_t index);
    // The overlay's position text of viewport `index`: "Image 3 / 40", the frame of a multi-frame
    // image ("Frame 29 / 30"), then the Slice Location (or else the position along the normal) in
    // millimetres, e.g. "Image 3 / 40  Loc -54.0 mm".
    std::wstring PositionText(size_t index);

private:
    const CSliceStack& StackOf(CDicomSeries* series);
    // Shows `object` in viewport `index`; a viewport that changes series loses its links.
    void Assign(size_t index, CBaseObject* object);
    void FillEmptyVisible();

    LayoutShape shape;
    PlaneReader reader;
    std::array<Viewport, kMaxViewports> viewports{};
    size_t active = 0;
    bool maximized = false;
    bool syncEnabled = true;
    bool windowLinkEnabled = false;
    bool stackBoundsShown = false;
    std::vector<CDicomSeries*> fillOrder;
    std::map<CDicomSeries*, CSliceStack> stacks;
    // The plane each viewport last read for its image outside a stack: repaints of an image whose
    // header is not in memory (one that could not be loaded) would read it from disk each time.
    struct ShownPlane {
        CDicomSeries* series = nullptr;
        size_t imageIndex = 0;
        CImagePlane plane;
    };
    std::array<ShownPlane, kMaxViewports> shownPlanes{};
    // Links by viewport, both ways round: (leader, follower).
    std::map<std::pair<size_t, size_t>, SliceLink> links;
    std::wstring syncNote;
};
