/*
 * Tracks what each of up to nine viewports shows, which one is active, maximising, synchronised
 * scrolling and hand-made slice links. Content arrives through Fill, ShowInActive, ShowInViewport
 * and ShowImage, and Assign keeps each viewport's series and image index in step with its object.
 * Slice stacks are read lazily per series in StackOf and kept until TreeChanged sees that the
 * series' image count changed. Planes read outside a stack are cached per viewport. Links are
 * stored in both directions for each pair and dropped when a viewport changes series.
 */
#include "layout/ViewportLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "geometry/SeriesPlanes.h"
#include "imaging/ImageCasts.h"
#include "model/DicomSeries.h"

namespace {

// StackOf returns this by reference for a null series, so it must live as long as any caller.
const CSliceStack kNoStack;

// The image is loaded only when it has no data set yet. An image still without one, or without
// Modality, gives an empty string, which equals another empty one.
std::string ModalityOf(CDCMImageObject& image) {
    if (!image.GetDataset())
        image.EnsureLoaded();
    OFString modality;
    if (DcmDataset* dataset = image.GetDataset())
        dataset->findAndGetOFString(DCM_Modality, modality);
    return modality.c_str();
}

} // namespace

// An empty reader is replaced by ReadSeriesPlane, so `reader` is never empty afterwards.
CViewportLayout::CViewportLayout(LayoutShape shape, PlaneReader reader)
    : shape(shape), reader(reader ? std::move(reader) : PlaneReader(ReadSeriesPlane)) {}

// Everything that holds tree pointers is cleared, including stacks keyed by series pointer. The
// shape and the three toggles stay.
void CViewportLayout::Reset() {
    viewports.fill({});
    active = 0;
    maximized = false;
    fillOrder.clear();
    stacks.clear();
    shownPlanes.fill({});
    links.clear();
    syncNote.clear();
}

// `first` is placed before fillOrder is set, so FillEmptyVisible skips viewport 0 and its series.
// Example: in a 2x2 grid, with series A, B and C and `first` from A, the viewports show A, B and
// C, and the fourth stays empty.
void CViewportLayout::Fill(CBaseObject* first, const std::vector<CDicomSeries*>& series) {
    Reset();
    Assign(0, first);
    fillOrder = series;
    FillEmptyVisible();
}

void CViewportLayout::FillEmptyVisible() {
    const size_t count = static_cast<size_t>(GetGrid().Count());
    auto shown = [&](CDicomSeries* series) {
        return std::any_of(viewports.begin(), viewports.end(),
                           [&](const Viewport& v) { return v.object && v.series == series; });
    };
    size_t next = 0;
    for (size_t i = 0; i < count; ++i) {
        if (viewports[i].object)
            continue;
        // One cursor runs through fillOrder. It skips a series that any of the nine viewports
        // already shows, even one outside the grid, and a series without images.
        while (next < fillOrder.size() && (shown(fillOrder[next]) || fillOrder[next]->GetImageCount() == 0))
            ++next;
        if (next == fillOrder.size())
            return;
        Assign(i, fillOrder[next]->GetImage(0, false));
    }
}

// A viewport outside the new grid keeps its content, so growing the grid again shows it. An active
// index past the new count falls back to 0.
void CViewportLayout::SetShape(LayoutShape value) {
    shape = value;
    maximized = false;
    if (active >= static_cast<size_t>(GetGrid().Count()))
        active = 0;
    FillEmptyVisible();
}

std::vector<size_t> CViewportLayout::GetVisibleViewports() const {
    if (maximized)
        return {active};
    std::vector<size_t> visible(static_cast<size_t>(GetGrid().Count()));
    for (size_t i = 0; i < visible.size(); ++i)
        visible[i] = i;
    return visible;
}

bool CViewportLayout::IsVisible(size_t index) const {
    return maximized ? index == active : index < static_cast<size_t>(GetGrid().Count());
}

bool CViewportLayout::SetActive(size_t index) {
    if (!IsVisible(index))
        return false;
    active = index;
    return true;
}

void CViewportLayout::ToggleMaximize() {
    maximized = !maximized;
}

// The viewport is cleared first, so a non-DICOM object or an image without a series leaves series
// null and index 0. The index is found by pointer search and stays 0 when the image is not among
// its series' images.
void CViewportLayout::Assign(size_t index, CBaseObject* object) {
    Viewport& viewport = viewports.at(index);
    CDicomSeries* before = viewport.series;
    viewport = {};
    viewport.object = object;
    CDCMImageObject* image = AsDicomImage(object);
    if (!image || !image->GetSeries())
        return;
    viewport.series = image->GetSeries();
    const auto& images = viewport.series->GetImages();
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].get() == image)
            viewport.imageIndex = i;
    // Stepping to another image of the same series keeps that viewport's links.
    if (viewport.series != before)
        UnlinkViewport(index);
}

// Unlike ShowInViewport, this does not unlink first, so stepping within a linked series keeps its
// links.
void CViewportLayout::ShowInActive(CBaseObject* object) {
    Assign(active, object);
}

bool CViewportLayout::ShowInViewport(size_t index, CBaseObject* object) {
    if (!IsVisible(index))
        return false;
    // Links end even when the object belongs to the same series.
    UnlinkViewport(index);
    Assign(index, object);
    return true;
}

// A cached stack whose slice count differs from its series' image count is erased, and StackOf
// rereads it on next use. Indices are searched again because new images can arrive before a shown
// one. Plane caches are keyed by index, so all of them are cleared.
void CViewportLayout::TreeChanged() {
    for (auto found = stacks.begin(); found != stacks.end();)
        found = found->first->GetImageCount() != found->second.GetCount() ? stacks.erase(found)
                                                                          : std::next(found);
    for (size_t i = 0; i < viewports.size(); ++i) {
        Viewport& viewport = viewports[i];
        if (!viewport.series)
            continue;
        const auto& images = viewport.series->GetImages();
        for (size_t k = 0; k < images.size(); ++k)
            if (images[k].get() == viewport.object)
                viewport.imageIndex = k;
    }
    shownPlanes.fill({});
}

// This bypasses Assign, so the series and the links stay as they are. Only a viewport that has a
// series can step.
bool CViewportLayout::ShowImage(size_t index, size_t imageIndex) {
    Viewport& viewport = viewports.at(index);
    if (!viewport.series || imageIndex >= viewport.series->GetImageCount())
        return false;
    viewport.object = viewport.series->GetImage(imageIndex, false);
    viewport.imageIndex = imageIndex;
    return viewport.object != nullptr;
}

// A std::map keeps its nodes in place, so the returned reference stays valid through later inserts
// until TreeChanged or Reset erases the entry.
const CSliceStack& CViewportLayout::StackOf(CDicomSeries* series) {
    if (!series)
        return kNoStack;
    auto found = stacks.find(series);
    if (found == stacks.end())
        found = stacks.emplace(series, ReadSliceStack(*series, reader)).first;
    return found->second;
}

// The result is empty, with the note cleared, when sync is off, while maximised, or when the
// active viewport has no series. A follower showing the leader's own series is skipped. When a
// hand-made link exists from the active viewport to a follower, FollowSlice uses it. A viewport is
// reported only if its index changed and its image loaded.
std::vector<size_t> CViewportLayout::FollowActive() {
    syncNote.clear();
    std::vector<size_t> changed;
    const Viewport& leader = viewports[active];
    if (!syncEnabled || !leader.series || maximized)
        return changed;
    bool byIndex = false;
    for (size_t i : GetVisibleViewports()) {
        const Viewport& follower = viewports[i];
        if (i == active || !follower.series || follower.series == leader.series)
            continue;
        std::optional<SliceLink> link;
        if (auto found = links.find({active, i}); found != links.end())
            link = found->second;
        const SyncResult result =
            FollowSlice(StackOf(leader.series), leader.imageIndex, StackOf(follower.series), link);
        // One follower matched by index is enough to set the note.
        byIndex = byIndex || result.basis == SyncBasis::Index;
        if (result.index && *result.index != follower.imageIndex && ShowImage(i, *result.index))
            changed.push_back(i);
    }
    if (byIndex)
        syncNote = L"Synchronized by image number (no position tags)";
    return changed;
}

// A refused viewport's series label goes into one of two lists for the note. An accepted viewport
// is linked from the leader's current slice to its own current slice in both directions, replacing
// any earlier link of that pair.
bool CViewportLayout::LinkSeries() {
    syncNote.clear();
    const Viewport& leader = viewports[active];
    if (!leader.series)
        return false;
    std::wstring notParallel, noPositions;
    auto list = [](std::wstring& names, const std::wstring& name) {
        names += (names.empty() ? L"" : L", ") + name;
    };
    bool linked = false;
    for (size_t i : GetVisibleViewports()) {
        const Viewport& other = viewports[i];
        if (i == active || !other.series || other.series == leader.series)
            continue;
        const CSliceStack& leaderStack = StackOf(leader.series);
        const CSliceStack& otherStack = StackOf(other.series);
        switch (CheckLinkable(leaderStack, otherStack)) {
        case LinkRefusal::NotParallel:
            list(notParallel, other.series->GetLabel());
            continue;
        case LinkRefusal::NoPositions:
            list(noPositions, other.series->GetLabel());
            continue;
        case LinkRefusal::Linkable:
            break;
        }
        const SliceLink link = MakeSliceLink(leaderStack, leader.imageIndex, otherStack, other.imageIndex);
        links[{active, i}] = link;
        links[{i, active}] = link.Reversed();
        linked = true;
    }
    std::wstring why;
    // Example: with leader A, B and C not parallel, and D without positions, the note reads "Not
    // linked: B, C: not parallel to A; D: no position tags".
    if (!notParallel.empty())
        why = notParallel + L": not parallel to " + leader.series->GetLabel();
    if (!noPositions.empty())
        why += (why.empty() ? L"" : L"; ") + noPositions + L": no position tags";
    if (!why.empty())
        syncNote = L"Not linked: " + why;
    return linked;
}

bool CViewportLayout::AreLinked(size_t a, size_t b) const {
    return links.count({a, b}) > 0;
}

void CViewportLayout::Unlink() {
    links.clear();
}

// Each pair is stored twice, so keys with `index` on either side are erased.
void CViewportLayout::UnlinkViewport(size_t index) {
    for (auto link = links.begin(); link != links.end();)
        link =
            link->first.first == index || link->first.second == index ? links.erase(link) : std::next(link);
}

// Modality strings are compared, loading each image that lacks a data set. The leader's own object
// shown in another viewport is excluded by pointer.
std::vector<CDCMImageObject*> CViewportLayout::WindowLinkTargets() {
    std::vector<CDCMImageObject*> targets;
    CDCMImageObject* leader = AsDicomImage(viewports[active].object);
    if (!windowLinkEnabled || !leader)
        return targets;
    const std::string modality = ModalityOf(*leader);
    for (size_t i : GetVisibleViewports()) {
        CDCMImageObject* image = AsDicomImage(viewports[i].object);
        if (i != active && image && image != leader && ModalityOf(*image) == modality)
            targets.push_back(image);
    }
    return targets;
}

CImagePlane CViewportLayout::PlaneOf(size_t index) {
    const Viewport& viewport = viewports.at(index);
    if (!viewport.series)
        return {};
    // An index past the cached stack gives an empty plane rather than a read.
    if (auto found = stacks.find(viewport.series); found != stacks.end()) {
        const CSliceStack& stack = found->second;
        return viewport.imageIndex < stack.GetCount() ? stack.GetPlane(viewport.imageIndex) : CImagePlane();
    }
    // One image's plane needs one header: the whole series is read only where slices are compared,
    // so the first picture of a long series is not held up by reading every file of it.
    if (viewport.imageIndex >= viewport.series->GetImageCount())
        return {};
    ShownPlane& shown = shownPlanes[index];
    // The plane is reread only when the series or index differs from the cached one, so repaints
    // of the same image reuse it.
    if (shown.series != viewport.series || shown.imageIndex != viewport.imageIndex) {
        shown.plane = reader(*viewport.series, viewport.imageIndex);
        shown.series = viewport.series;
        shown.imageIndex = viewport.imageIndex;
    }
    return shown.plane;
}

std::vector<ReferenceLine> CViewportLayout::ReferenceLinesOn(size_t index) {
    std::vector<ReferenceLine> lines;
    const Viewport& target = viewports.at(index);
    const Viewport& leader = viewports[active];
    CDCMImageObject* image = AsDicomImage(target.object);
    // Lines need a non-active visible DICOM image and a leader with a series. The cutting slices
    // must share the target's frame of reference, and segments are mapped by the image's
    // source-to-image matrix into displayed coordinates.
    if (index == active || !image || !leader.series || !IsVisible(index))
        return lines;
    const CImagePlane plane = PlaneOf(index);
    const CSliceStack& stack = StackOf(leader.series);
    if (!plane.HasGeometry() || stack.GetCount() == 0 || plane.FrameOfReferenceUid().empty())
        return lines;
    const Matrix3x3& toDisplay = image->GetSourceToImage();
    auto add = [&](size_t slice, bool bound) {
        const CImagePlane& cutting = stack.GetPlane(slice);
        if (cutting.FrameOfReferenceUid() != plane.FrameOfReferenceUid())
            return;
        if (auto segment = plane.IntersectionWith(cutting))
            lines.push_back({{toDisplay.Apply(segment->from), toDisplay.Apply(segment->to)}, bound});
    };
    if (leader.imageIndex < stack.GetCount())
        add(leader.imageIndex, false);
    // With 40 slices, slices 0 and 39 are added as bounds. A one-slice stack adds its only slice
    // once as a bound.
    if (stackBoundsShown) {
        add(0, true);
        if (stack.GetCount() > 1)
            add(stack.GetCount() - 1, true);
    }
    return lines;
}

// This maps the plane with the same source-to-image matrix that ReferenceLinesOn uses.
OrientationMarkers CViewportLayout::MarkersOn(size_t index) {
    CDCMImageObject* image = AsDicomImage(viewports.at(index).object);
    if (!image)
        return {};
    return MarkersForDisplay(PlaneOf(index), image->GetSourceToImage());
}

// Index 0 of a one-image series with neither a location nor geometry gives just "Image 1 / 1".
std::wstring CViewportLayout::PositionText(size_t index) {
    const Viewport& viewport = viewports.at(index);
    CDCMImageObject* image = AsDicomImage(viewport.object);
    if (!image || !viewport.series)
        return {};
    std::wstring text = L"Image " + std::to_wstring(viewport.imageIndex + 1) + L" / " +
                        std::to_wstring(viewport.series->GetImageCount());
    // The frame of a multi-frame image beside it; an image not shown yet is not loaded for it.
    if (image->IsValid() && image->GetFrameCount() > 1)
        text += L"  Frame " + std::to_wstring(image->GetCurrentFrame() + 1) + L" / " +
                std::to_wstring(image->GetFrameCount());
    Float64 location = 0;
    bool known = false;
    if (DcmDataset* dataset = image->GetDataset())
        known = dataset->findAndGetFloat64(DCM_SliceLocation, location).good() && std::isfinite(location);
    // A data set not in memory, or a Slice Location that is absent or not finite, falls back to
    // the plane's position along its normal.
    if (!known) {
        const CImagePlane plane = PlaneOf(index);
        known = plane.HasGeometry();
        location = plane.PositionAlongNormal();
    }
    if (known) {
        wchar_t part[48];
        std::swprintf(part, sizeof part / sizeof *part, L"  Loc %.1f mm", location);
        text += part;
    }
    return text;
}
