/*
 * Implements the document: it owns the opened tree (a lone picture or a DICOM container), the
 * viewport layout, the selection, an image cache and a read-ahead worker, and keeps a current
 * object that commands and status panes act on. Opening resets everything that pointed into the
 * old tree, then fills the layout from the new one. MakeCurrent and SetCurrentObject move the
 * current image and the container's position together; image steps may be deferred through an
 * IStepScheduler and completed by FinishSteps, after which AfterImagesShown plans read-ahead.
 * Commands go through OnCmdMsg to the selection first, then to a table built in the constructor,
 * and every live document sits in a static set so that a save can refuse a file any of them holds.
 */
#include "document/VelmoraDoc.h"

#include <cwchar>
#include <set>
#include <type_traits>
#include <vector>

#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "document/BusyCursor.h"
#include "document/ClipboardService.h"
#include "document/CommandIds.h"
#include "document/DialogService.h"
#include "document/ExportService.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "imaging/FilterTable.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageCasts.h"
#include "imaging/ImageReadAhead.h"
#include "layout/LayoutSetting.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "model/ImageWalk.h"
#include "model/VLImportFactory.h"
#include "util/FileSystem.h"
#include "util/MessageService.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"
#include "view/Selection.h"

// Newline-separated fields of the document template, among them the default extension .dcm and the
// file-type description.
const wchar_t* const CVelmoraDoc::kTemplateString =
    L"Velmora\nVelmo\n\n\n.dcm\nVelmora.Document\nVelmora DICOM file";

namespace {

// Padded with spaces for the status-bar pane and filled with width and height in pixels, e.g. a
// 512 by 256 image gives "   512x256   ".
const wchar_t* const kImageSizeFormat = L"   %dx%d   ";
// Filled with the one-based current frame and the frame count, e.g. frame index 0 of 20 frames
// gives " Plane: 1/20 ".
const wchar_t* const kPlaneFormat = L" Plane: %d/%d ";
const wchar_t* const kDefaultExtension = L".dcm";

// The formats used here, with two ints, stay well under the 64-character buffer.
std::wstring FormatTwo(const wchar_t* format, int first, int second) {
    wchar_t buffer[64];
    std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), format, first, second);
    return buffer;
}

// The last non-empty part of a path, so a folder given with a trailing separator keeps its name.
std::wstring TitleOfPath(std::wstring path) {
    // E.g. a folder path ending in a separator loses the separator first, so GetFileName returns
    // the folder's own name rather than an empty string.
    while (!path.empty() && IsPathSeparator(path.back()))
        path.pop_back();
    return GetFileName(path);
}

// Every document alive, so a save can refuse any file one of them has open.
std::set<const CVelmoraDoc*>& OpenDocuments() {
    // Filled by the constructor and emptied by the destructor; WhyNotSaveTo walks it.
    static std::set<const CVelmoraDoc*> documents;
    return documents;
}

// Default animation settings when no settings object exists.
CAnimationSettings AnimationSettings() {
    auto settings = GetSettings();
    return settings ? settings->GetAnimation() : CAnimationSettings();
}

// How many images ahead of each viewport are read in the direction of travel.
constexpr size_t kReadAheadImages = 8;

// The budget in bytes: the configured megabytes shifted left by 20, e.g. 256 MB gives 268435456
// bytes; missing settings or a value of zero or less fall back to the cache's default.
size_t ImageCacheBudget() {
    auto settings = GetSettings();
    const int megabytes = settings ? settings->GetImageCacheMB() : 0;
    return megabytes > 0 ? static_cast<size_t>(megabytes) << 20 : CImageCache::DefaultBudget();
}

} // namespace

// All members exist before BuildCommandTable runs, since its handlers capture this and call into
// the layout and selection.
CVelmoraDoc::CVelmoraDoc()
    : layout(std::make_unique<CViewportLayout>()), selection(std::make_shared<CSelection>(this)),
      imageCache(std::make_unique<CImageCache>(ImageCacheBudget())),
      readAhead(std::make_unique<CImageReadAhead>(2)) {
    BuildCommandTable();
    OpenDocuments().insert(this);
}

// Teardown leaves the registry first, stops the read-ahead and empties the cache, detaches
// observers so panes forget this document, and clears every pointer into the tree before the tree
// itself is released.
CVelmoraDoc::~CVelmoraDoc() {
    OpenDocuments().erase(this);
    readAhead->Stop();
    imageCache->Clear();
    DetachAll();
    selection.reset();
    imageSizeText.clear();
    currentObject = nullptr;
    savedObject = nullptr;
    layout->Reset();
    root.reset();
}

CImageObject* CVelmoraDoc::GetCurrentImage() const {
    return AsImage(currentObject);
}

CDCMImageObject* CVelmoraDoc::GetCurrentDicomImage() const {
    return AsDicomImage(currentObject);
}

CCommonImageObject* CVelmoraDoc::GetCurrentPictureImage() const {
    return AsPictureImage(currentObject);
}

// Only a container root is returned; a lone picture root gives null, so every container path below
// is skipped for it.
CDicomContainer* CVelmoraDoc::GetContainer() const {
    return root && root->GetKind() == KIND_CONTAINER ? static_cast<CDicomContainer*>(root.get()) : nullptr;
}

namespace {

// Walks the tree's images in order and stops at the first whose EnsureLoaded succeeds, loading
// each one it tries on the way.
CDCMImageObject* FirstShowableImage(CDicomContainer& container) {
    return FindImage(container, [](CDCMImageObject& image) { return image.EnsureLoaded(); });
}

// Every series of the tree in its order: patients, their studies, their series.
std::vector<CDicomSeries*> SeriesInOrder(CDicomContainer& container) {
    std::vector<CDicomSeries*> all;
    ForEachSeries(container, [&all](CDicomSeries& series) { all.push_back(&series); });
    return all;
}

// An image shown in a viewport that follows another shows the window last chosen in its series.
void ShowSeriesWindow(CBaseObject* object) {
    // Only DICOM images carry a series window; the image is loaded, then given its series'
    // remembered window if the series has one, otherwise it keeps its own.
    CDCMImageObject* image = AsDicomImage(object);
    if (!image)
        return;
    double center = 0;
    double width = 0;
    image->EnsureLoaded();
    if (image->GetSeries() && image->GetSeries()->GetWindow(center, width))
        image->SetWindow(center, width);
}

} // namespace

// With window linking on, the current DICOM image's window is copied to each link target before
// observers hear the code, so every linked view redraws with the same window; other codes go
// straight to Notify.
void CVelmoraDoc::NotifyAll(unsigned code, void* param) {
    if (code == NOTIFY_WINDOWLEVEL && layout->IsWindowLinkEnabled()) {
        if (CDCMImageObject* image = GetCurrentDicomImage()) {
            double center = 0;
            double width = 0;
            image->GetWindow(center, width);
            for (CDCMImageObject* linked : layout->WindowLinkTargets())
                linked->SetWindow(center, width);
        }
    }
    Notify(nullptr, code, param);
}

void CVelmoraDoc::FollowActiveViewport() {
    // FollowActive returns the indices of the viewports whose content it moved; each gets its
    // series window, and one NOTIFY_IMAGE is sent only when at least one moved.
    const std::vector<size_t> moved = layout->FollowActive();
    for (size_t index : moved)
        ShowSeriesWindow(layout->GetViewport(index).object);
    // Without a parameter: the browser keeps marking the active viewport's image.
    if (!moved.empty())
        Notify(nullptr, NOTIFY_IMAGE, nullptr);
}

bool CVelmoraDoc::ActivateViewport(size_t index) {
    // Pending steps are finished first, so they land in the viewport that is active now, before
    // the focus moves.
    FinishSteps();
    // When the layout refuses the index nothing else happens and false is returned.
    if (!layout->SetActive(index))
        return false;
    CBaseObject* object = layout->GetActiveViewport().object;
    // An empty viewport keeps the current object, and the object already current is not made
    // current again, which would clear the selection.
    if (object && object != currentObject)
        MakeCurrent(object);
    NotifyAll(NOTIFY_LAYOUT);
    NotifyAll(NOTIFY_IMAGE, currentObject);
    return true;
}

void CVelmoraDoc::SetLayoutShape(LayoutShape shape, bool remember) {
    // The active index is read before and after the shape change; only when the shape moved it is
    // the new active viewport's object made current.
    const size_t before = layout->GetActive();
    layout->SetShape(shape);
    // Only with remember is the shape stored as the default for later documents; without it the
    // change stays in this document's layout.
    if (remember)
        RememberLayoutShape(shape);
    if (layout->GetActive() != before)
        ActivateViewport(layout->GetActive());
    FollowActiveViewport();
    NotifyAll(NOTIFY_LAYOUT);
}

void CVelmoraDoc::ToggleMaximizeViewport() {
    // Coming back from maximized lets the other viewports catch up with the active one; while
    // maximized they are not moved here.
    layout->ToggleMaximize();
    if (!layout->IsMaximized())
        FollowActiveViewport();
    NotifyAll(NOTIFY_LAYOUT);
}

void CVelmoraDoc::SetSyncEnabled(bool enabled) {
    // Turning sync on moves the following viewports at once; turning it off leaves them where they
    // are.
    layout->SetSyncEnabled(enabled);
    if (enabled)
        FollowActiveViewport();
}

bool CVelmoraDoc::LinkSeries() {
    return layout->LinkSeries();
}

void CVelmoraDoc::ToggleLinkSeries() {
    // One command both links and unlinks: existing links are removed, otherwise the layout tries
    // to link.
    if (layout->HasLinks())
        layout->Unlink();
    else
        layout->LinkSeries();
}

void CVelmoraDoc::TreeChanged() {
    // The container recomputes its positions and the layout rechecks its viewports before
    // observers are told, so views redraw from the updated tree.
    if (CDicomContainer* container = GetContainer())
        container->PositionsChanged();
    layout->TreeChanged();
    NotifyAll(NOTIFY_LAYOUT);
}

bool CVelmoraDoc::OnOpenDocument(const std::wstring& path) {
    // Without an import factory nothing is touched and the old tree stays open.
    auto factory = GetImportFactory();
    if (!factory)
        return false;

    // The old tree goes, so nothing may keep pointing into it.
    readAhead->Post({});
    imageCache->Clear();
    stepPending = false;
    selection->Clear(0);
    currentObject = nullptr;
    savedObject = nullptr;
    animationRunning = false;
    imageSizeText.clear();
    layout->Reset();
    root.reset();

    std::shared_ptr<CBaseObject> opened = factory->Open(path);
    // A failed open leaves the document empty: the old tree is already gone and no path or title
    // is set.
    if (!opened)
        return false;
    root = opened;
    // Every opened document starts from the remembered default shape.
    layout->SetShape(GetDefaultLayoutShape());
    // A lone picture fills the layout by itself, with no series for other viewports.
    if (root->IsImage()) {
        SetCurrentObject(root.get());
        layout->Fill(currentObject, {});
    } else if (CDicomContainer* container = GetContainer()) {
        // The first image that can be shown; the first of all when none can (the view says why).
        // Loading stops at the first image that renders; a failure is remembered, not retried.
        CDCMImageObject* first = container->GetCurrentImage();
        // When the container's current image loads, the search over the tree is skipped.
        CDCMImageObject* shown = first && first->EnsureLoaded() ? first : FirstShowableImage(*container);
        // An empty container gives neither image, and nothing is made current.
        if (CDCMImageObject* current = shown ? shown : first)
            MakeCurrent(current);
        // The other viewports show the following series in the tree's order.
        layout->Fill(currentObject, SeriesInOrder(*container));
        // Viewports that follow the active one take their position from it and get their series
        // window.
        FollowActiveViewport();
    }
    // pathName and title change on Save As; sourcePath keeps the opened path for HoldsFile, and
    // paths saved for images of the old tree are dropped.
    pathName = path;
    sourcePath = path;
    savedPaths.clear();
    title = TitleOfPath(path);
    modified = false;
    // Plans read-ahead around the first images on show.
    AfterImagesShown();
    NotifyAll(NOTIFY_LOADED);
    return true;
}

void CVelmoraDoc::SetCurrentObject(CBaseObject* object) {
    // An object chosen outright wins over steps not yet shown; the tree's place, which they moved,
    // is found again from the object.
    if (stepPending) {
        stepPending = false;
        if (CDicomContainer* container = GetContainer())
            container->SetCurrent(nullptr);
    }
    // Order matters: MakeCurrent sets the container's position and the window, the active viewport
    // then shows the object, and the followers move relative to it.
    MakeCurrent(object);
    layout->ShowInActive(object);
    FollowActiveViewport();
}

// Changes the current object without touching the layout: loads an image, moves the container's
// position to it, applies its series window, refreshes the size text and clears the selection with
// a notification. Callers that need the viewports to follow use SetCurrentObject.
void CVelmoraDoc::MakeCurrent(CBaseObject* object) {
    if (object && object->IsImage())
        static_cast<CImageObject*>(object)->EnsureLoaded();
    currentObject = object;
    if (CDicomContainer* container = GetContainer()) {
        container->SetCurrent(object);
        // An image shows the window the user last chose in its series.
        CDicomSeries* series = container->GetCurrentSeries();
        double center = 0;
        double width = 0;
        CDCMImageObject* image = AsDicomImage(object);
        // A series with no remembered window leaves the image's own window.
        if (series && series->GetWindow(center, width) && image)
            image->SetWindow(center, width);
    }
    UpdateImageSizeText();
    selection->Clear(CSelection::SELECT_NOTIFY);
}

void CVelmoraDoc::UpdateImageSizeText() {
    // The size text is empty for no object, a container node, or an image whose IsValid fails.
    if (!currentObject || !currentObject->IsImage() ||
        !static_cast<CImageObject*>(currentObject)->IsValid()) {
        imageSizeText.clear();
        return;
    }
    const CBounds bounds = currentObject->GetBounds();
    // Width and height come from the bounds, truncated to int; e.g. bounds 0 to 512 across and 0
    // to 256 down give "512x256".
    imageSizeText = FormatTwo(kImageSizeFormat, static_cast<int>(bounds.right - bounds.left),
                              static_cast<int>(bounds.bottom - bounds.top));
}

std::wstring CVelmoraDoc::GetPlaneText() const {
    CDCMImageObject* image = GetCurrentDicomImage();
    if (!image)
        return {};
    const int frames = image->GetFrameCount();
    if (frames == 0) // an image that cannot be shown has no planes; the view says why
        return {};
    return FormatTwo(kPlaneFormat, image->GetCurrentFrame() + 1, frames);
}

bool CVelmoraDoc::NextPlane(bool wrap) {
    CDCMImageObject* image = GetCurrentDicomImage();
    // NextFrame reports whether the frame moved; at the last frame without wrap nothing is
    // notified, and the false return ends a forward animation.
    if (!image || !image->NextFrame(wrap))
        return false;
    NotifyAll(NOTIFY_IMAGE);
    return true;
}

bool CVelmoraDoc::PreviousPlane(bool wrap) {
    CDCMImageObject* image = GetCurrentDicomImage();
    if (!image || !image->PrevFrame(wrap))
        return false;
    NotifyAll(NOTIFY_IMAGE);
    return true;
}

// The index goes to the image as given, and NOTIFY_IMAGE is sent every time.
void CVelmoraDoc::SetPlane(int index) {
    CDCMImageObject* image = GetCurrentDicomImage();
    if (!image)
        return;
    image->SetCurrentFrame(index);
    NotifyAll(NOTIFY_IMAGE);
}

// Commands may defer the step (mayDefer true); the animation passes false so each of its steps
// shows at once.
bool CVelmoraDoc::NextImage(bool wrap, int scope) {
    return StepImage(true, wrap, scope, true);
}

bool CVelmoraDoc::PreviousImage(bool wrap, int scope) {
    return StepImage(false, wrap, scope, true);
}

// The container moves its position first; null means there is no image in that direction within
// the scope and nothing changes. With a scheduler only the first of a run of steps schedules
// FinishSteps, and later ones just move the position, so ten quick presses load only the image the
// tenth reached.
bool CVelmoraDoc::StepImage(bool forward, bool wrap, int scope, bool mayDefer) {
    CDicomContainer* container = GetContainer();
    if (!container)
        return false;
    CDCMImageObject* image =
        forward ? container->MoveNext(wrap, scope) : container->MovePrevious(wrap, scope);
    if (!image)
        return false;
    // Kept for FinishSteps and AfterImagesShown: the frame reset and the read-ahead direction
    // follow the last step's direction.
    stepForward = forward;
    if (mayDefer && stepScheduler) {
        // Only the tree's position moves now; the image is loaded once the steps stop coming.
        if (!stepPending) {
            stepPending = true;
            stepScheduler->ScheduleFinishSteps();
        }
        return true;
    }
    // A step forward starts at the first frame (which loads the image).
    if (forward)
        image->SetCurrentFrame(0);
    SetCurrentObject(image);
    AfterImagesShown();
    NotifyAll(NOTIFY_IMAGE, image);
    return true;
}

void CVelmoraDoc::SetStepScheduler(IStepScheduler* scheduler) {
    stepScheduler = scheduler;
    // Steps nobody will finish are taken back: the tree's place returns to the image on show.
    if (!scheduler && stepPending) {
        stepPending = false;
        if (CDicomContainer* container = GetContainer()) {
            // The container still names the image on show; its place is found again from it.
            container->SetCurrent(nullptr);
            container->SetCurrent(currentObject);
        }
    }
}

// Does nothing unless a step is pending, so a scheduled call after an outright choice of image is
// harmless.
void CVelmoraDoc::FinishSteps() {
    if (!stepPending)
        return;
    // The flag is cleared before SetCurrentObject, so that call keeps the position the steps
    // reached instead of resetting it.
    stepPending = false;
    CDicomContainer* container = GetContainer();
    CDCMImageObject* image = container ? container->GetCurrentImage() : nullptr;
    // A container without a current image leaves the image on show as it was.
    if (!image)
        return;
    if (stepForward)
        image->SetCurrentFrame(0);
    SetCurrentObject(image);
    AfterImagesShown();
    NotifyAll(NOTIFY_IMAGE, image);
}

// Tells the cache which images are on show, then plans read-ahead by distance first: with two
// stacks at positions 10 and 3 stepping forward the order is 11, 4, 12, 5 and so on, up to eight
// images each. Images past either end of a series are skipped, and only those that give a
// read-ahead slot are queued.
void CVelmoraDoc::AfterImagesShown() {
    std::vector<CDCMImageObject*> shown;
    std::vector<std::shared_ptr<CReadAheadSlot>> plan;
    std::vector<const Viewport*> stacks;
    for (size_t index : layout->GetVisibleViewports()) {
        const Viewport& viewport = layout->GetViewport(index);
        if (CDCMImageObject* image = AsDicomImage(viewport.object))
            shown.push_back(image);
        // A series of a single image has nothing to read ahead.
        if (viewport.series && viewport.series->GetImageCount() > 1)
            stacks.push_back(&viewport);
    }
    imageCache->Shown(shown);
    // The nearest images of every viewport first, then the next nearest.
    for (size_t distance = 1; distance <= kReadAheadImages; ++distance) {
        for (const Viewport* viewport : stacks) {
            const size_t count = viewport->series->GetImageCount();
            const size_t at = viewport->imageIndex;
            // E.g. a series of 20 at index 17 stepping forward queues 18 and 19; distance 3
            // reaches 20 and is skipped. Stepping back from index 2, distances 1 and 2 give 1 and
            // 0, and distance 3 is skipped.
            if (stepForward ? at + distance >= count : at < distance)
                continue;
            CDCMImageObject* image =
                viewport->series->GetImage(stepForward ? at + distance : at - distance, false);
            if (auto slot = image ? image->ReadAheadSlot() : nullptr)
                plan.push_back(std::move(slot));
        }
    }
    readAhead->Post(std::move(plan));
}

// A second start keeps the object saved by the first, so StopAnimation still returns to where it
// all began.
void CVelmoraDoc::StartAnimation() {
    if (animationRunning)
        return;
    animationRunning = true;
    savedObject = currentObject;
}

void CVelmoraDoc::StopAnimation() {
    if (!animationRunning)
        return;
    // Back to where the animation started without emptying the selection or reapplying the
    // series window; the hierarchy's position and the size text follow, so that the next image
    // step and the status bar start from the image on show.
    currentObject = savedObject;
    if (CDicomContainer* container = GetContainer())
        container->SetCurrent(currentObject);
    UpdateImageSizeText();
    animationRunning = false;
    if (CDCMImageObject* image = GetCurrentDicomImage())
        image->SetCurrentFrame(0);
    // The active viewport shows the restored object again and the following viewports move back
    // with it.
    layout->ShowInActive(currentObject);
    FollowActiveViewport();
    // With the image as its parameter, so the browser marks the image on show again.
    NotifyAll(NOTIFY_IMAGE, currentObject);
}

// Returns false only when the animation reached its end. Scope 0 moves frames of the current
// image; scopes 1 to 4 move frames first when allFrames is set, then images within that scope;
// other scopes, and scope 0 without allFrames, do nothing but keep running. E.g. forward over a
// 3-frame image: frames 2 and 3, then NextPlane fails and StepImage moves to the next image at its
// first frame.
bool CVelmoraDoc::AnimationStep(bool reverse) {
    const CAnimationSettings animation = AnimationSettings();
    const int scope = animation.target;
    if (scope == 0) {
        if (!animation.allFrames)
            return true;
        if (!reverse)
            return NextPlane(animation.loop);
        // A reverse animation over the frames of one image never stops by itself.
        PreviousPlane(animation.loop);
        return true;
    }
    if (scope < 0 || scope > 4)
        return true;
    if (!reverse) {
        if (animation.allFrames && NextPlane(false))
            return true;
        return StepImage(true, animation.loop, scope, false);
    }
    if (animation.allFrames && PreviousPlane(false))
        return true;
    return StepImage(false, animation.loop, scope, false);
}

// A null annotation is refused.
bool CVelmoraDoc::AddAnnotation(const std::shared_ptr<CAnnotationObject>& annotation) {
    if (!annotation)
        return false;
    if (CImageObject* image = GetCurrentImage()) {
        image->AddAnnotation(annotation);
        NotifyAll(NOTIFY_ANNOTATIONS);
    }
    return true;
}

void CVelmoraDoc::RefreshCalibration() {
    // Every image of the hierarchy, without loading any (an image not loaded has no annotations)
    // and without moving the hierarchy's position; a lone picture too.
    if (root && root->IsImage()) {
        // A lone picture has no container and is the only image to reset.
        static_cast<CImageObject*>(root.get())->ResetAnnotationMeasures();
        return;
    }
    CDicomContainer* container = GetContainer();
    if (!container)
        return;
    ForEachImage(*container, [](CDCMImageObject& image) { image.ResetAnnotationMeasures(); });
}

// The clipboard gets the packed DIB from CreateDIB(0); an empty DIB or no clipboard service gives
// false.
bool CVelmoraDoc::CopyImageToClipboard() {
    CImageObject* image = GetCurrentImage();
    if (!image)
        return false;
    PackedDib dib = image->CreateDIB(0);
    if (dib.empty())
        return false;
    IClipboardService* clipboard = GetClipboardService();
    return clipboard && clipboard->PutDib(dib);
}

// index is zero-based into the preset list; the preset command range maps ID_PRESET_FIRST + n to
// n.
bool CVelmoraDoc::ApplyPreset(size_t index) {
    CDCMImageObject* image = GetCurrentDicomImage();
    auto settings = GetSettings();
    if (!image || !settings)
        return false;
    CWindowLevelPresets& presets = settings->GetPresets();
    // A preset that is not in the list has no window to give.
    if (index >= presets.GetPresetCount())
        return false;
    const CWindowLevelPreset preset = presets.GetPreset(index);
    image->SetWindow(preset.center, preset.width);
    // NotifyAll passes the new window on to linked viewports when window linking is on.
    NotifyAll(NOTIFY_WINDOWLEVEL);
    return true;
}

// On success the path is remembered for this image, so a later Save of the same image writes there
// without asking. On failure the image's reason, if it gives one, follows on a new line.
bool CVelmoraDoc::OnSaveDocument(const std::wstring& path) {
    CImageObject* image = GetCurrentImage();
    if (image && image->Save(path)) {
        SetModifiedFlag(false);
        savedPaths[image] = path;
        return true;
    }
    const std::wstring reason = image ? image->GetSaveError() : L"there is no image to save";
    GetMessageService().ShowMessage(L"Couldn't save the file" + (reason.empty() ? L"" : L"\n" + reason));
    return false;
}

// True when path names the opened path, the lone picture's file, or any image file of the
// container; IsSameFile decides what counts as the same file.
bool CVelmoraDoc::HoldsFile(const std::wstring& path) const {
    if (IsSameFile(path, sourcePath))
        return true;
    if (root && root->IsImage())
        return IsSameFile(path, static_cast<CImageObject*>(root.get())->GetFilePath());
    CDicomContainer* container = GetContainer();
    if (!container)
        return false;
    return FindImage(*container,
                     [&](CDCMImageObject& image) { return IsSameFile(path, image.GetFilePath()); });
}

std::wstring CVelmoraDoc::WhyNotSaveTo(const std::wstring& path) {
    // This document is in the set too, so its own files are refused as well.
    for (const CVelmoraDoc* document : OpenDocuments())
        if (document->HoldsFile(path))
            return L"The file " + path + L" is open in a document; choose another name.";
    return {};
}

// E.g. an image read from "ct1.dcm" in a folder proposes "ct1-edited.dcm" in that same folder.
// Without a source file the title is cut at its first colon or slash, e.g. a title "study:2" gives
// "study-edited.dcm".
std::wstring CVelmoraDoc::ProposedSaveName() const {
    CImageObject* image = GetCurrentImage();
    const std::wstring source = image ? image->GetFilePath() : std::wstring();
    if (!source.empty()) {
        const size_t slash = source.rfind(kPathSeparator);
        const std::wstring folder =
            slash == std::wstring::npos ? std::wstring() : source.substr(0, slash + 1);
        return folder + RemoveExtension(GetFileName(source)) + L"-edited" + kDefaultExtension;
    }
    std::wstring name = title;
    const size_t cut = name.find_first_of(L":/\\");
    if (cut != std::wstring::npos)
        name.erase(cut);
    return name + L"-edited" + kDefaultExtension;
}

// Writes back to the path this image was last saved to; an image never saved goes through the save
// dialog.
bool CVelmoraDoc::Save() {
    CImageObject* image = GetCurrentImage();
    const auto saved = image ? savedPaths.find(image) : savedPaths.end();
    return DoSave(saved != savedPaths.end() ? saved->second : std::wstring(), true);
}

// An empty path opens the dialog, starting from ProposedSaveName; a given path skips the dialog
// but not the refusal check.
bool CVelmoraDoc::DoSave(const std::wstring& path, bool replace) {
    std::wstring name = path;
    if (name.empty()) {
        name = ProposedSaveName();
        if (!GetDialogService().AskSavePath(name, replace))
            return false;
    }
    // Nothing opened is written over: not the image's file, a DICOMDIR, nor any open document's file.
    const std::wstring refusal = WhyNotSaveTo(name);
    if (!refusal.empty()) {
        GetMessageService().ShowMessage(L"Couldn't save the file\n" + refusal);
        return false;
    }
    bool saved = false;
    {
        CBusyCursor busy;
        // The image writes through a temporary file: a failure leaves nothing behind to remove.
        saved = OnSaveDocument(name);
    }
    if (!saved)
        return false;
    // Only a successful save updates lastSavedPath and saveCount; replace also makes the new file
    // the document's path and title.
    lastSavedPath = name;
    ++saveCount;
    if (replace) {
        pathName = name;
        title = TitleOfPath(name);
    }
    return true;
}

// Image chooses the getter, so a DICOM-only operation is skipped for a plain picture. An operation
// returning bool gates both the notification and the modified flag (e.g. a flip that returns false
// sends nothing); a void operation always counts as a change.
template <typename Image, typename Operation>
void CVelmoraDoc::ChangeCurrentImage(Operation operation, unsigned code, bool markModified) {
    Image* image = nullptr;
    if constexpr (std::is_same_v<Image, CDCMImageObject>)
        image = GetCurrentDicomImage();
    else
        image = GetCurrentImage();
    if (!image)
        return;
    if constexpr (std::is_same_v<decltype(operation(*image)), bool>) {
        // Only a change that happened is announced and marks the document.
        if (!operation(*image))
            return;
    } else {
        operation(*image);
    }
    NotifyAll(code);
    if (markModified)
        SetModifiedFlag(true);
}

void CVelmoraDoc::ApplyFilter(const CImageFilter& filter) {
    // Filters that ask for no count run with the fewest iterations.
    int iterations = kFewestFilterIterations;
    if (filter.AsksIterations()) {
        // The current image is checked before the dialog, so no dialog opens with nothing to
        // filter.
        if (!GetCurrentImage() || !GetDialogService().AskIterations(filter.countTitle, iterations))
            return;
        // The dialog allows only this range; anything else would be a faulty dialog.
        if (iterations < kFewestFilterIterations || iterations > kMostFilterIterations)
            return;
    }
    // The operation returns void, so the change is always announced.
    ChangeCurrentImage<CImageObject>([&](CImageObject& image) { filter.apply(image, iterations); });
}

// Both exports take the whole tree from the root and run only after the dialog is confirmed.
void CVelmoraDoc::ExportPictures() {
    std::shared_ptr<CBaseObject> exported = GetRoot();
    if (!exported)
        return;
    CPictureExportChoice choice;
    if (GetDialogService().AskPictureExport(exported, choice))
        RunExport([&](IExportService& service) { return service.ExportPictures(exported, choice); });
}

void CVelmoraDoc::ExportVideo() {
    std::shared_ptr<CBaseObject> exported = GetRoot();
    if (!exported)
        return;
    CVideoExportChoice choice;
    if (GetDialogService().AskVideoExport(exported, choice))
        RunExport([&](IExportService& service) { return service.ExportVideo(exported, choice); });
}

// Without an export service nothing is written and no message appears; otherwise the busy cursor
// covers only the writing, and the message appears whether it succeeded or not.
void CVelmoraDoc::RunExport(const std::function<bool(IExportService&)>& write) {
    std::shared_ptr<IExportService> service = GetExportService();
    if (!service)
        return;
    bool done = false;
    {
        CBusyCursor busy;
        done = write(*service);
    }
    // The counts and reasons tell what "failed" means: an export may write most of its images.
    const std::wstring summary = service->GetLastSummary();
    GetMessageService().ShowMessage(std::wstring(done ? L"Export is finished" : L"Export is failed") +
                                    (summary.empty() ? L"" : L"\n" + summary));
}

// An open drop-down keeps its current selection and stays enabled.
void CVelmoraDoc::UpdatePresetCombo(CCmdUI& update) {
    update.Enable(true);
    if (update.IsDroppedDown())
        return;
    CDCMImageObject* image = GetCurrentDicomImage();
    if (!image) {
        update.Enable(false);
        return;
    }
    // The window on show, read first: a cached one may be stale (a min-max window of a file without
    // one, a series window), and "Default" only matches a default the file gives.
    double center = 0;
    double width = 0;
    image->GetWindow(center, width);
    // "Default" is chosen only when the file gives a positive default width and the image shows
    // that window.
    if (image->GetDefaultWidth() > 0 && image->IsDefaultWindow()) {
        update.SetComboSelection(0);
        return;
    }
    auto settings = GetSettings();
    const int found = settings ? settings->GetPresets().FindPreset(center, width) : -1;
    // Items 0 and 1 are "Default" and "Auto"; preset n follows at 2 + n.
    update.SetComboSelection(found < 0 ? CCmdUI::kComboNone : 2 + found);
}

// Routing order: pending steps finish, then the selection handles or updates the command, then the
// command table. Update calls never finish steps, and the two image-step commands keep
// accumulating steps rather than finishing them.
bool CVelmoraDoc::OnCmdMsg(unsigned id, CCmdUI* update) {
    // Any other command acts on the image the steps landed on.
    if (!update && stepPending && id != ID_NEXT_IMAGE && id != ID_PREVIOUS_IMAGE)
        FinishSteps();
    if (update) {
        bool enabled = false;
        if (selection->OnUpdateCommand(id, enabled)) {
            update->Enable(enabled);
            return true;
        }
    } else if (selection->OnCommand(id)) {
        return true;
    }
    return commands.OnCmdMsg(id, update);
}

// NEEDS_NOTHING gives a null rule.
CCommandTable::UpdateRule CVelmoraDoc::EnableWhen(CommandNeeds needs) {
    switch (needs) {
    case NEEDS_IMAGE:
        return [this](CCmdUI& update) { update.Enable(GetCurrentImage() != nullptr); };
    case NEEDS_DICOM:
        return [this](CCmdUI& update) { update.Enable(GetCurrentDicomImage() != nullptr); };
    case NEEDS_NOTHING:
        break;
    }
    return nullptr;
}

// The handler is a member pointer called on this; the command id the table passes is ignored.
void CVelmoraDoc::AddCommand(unsigned id, void (CVelmoraDoc::*handler)(), CommandNeeds needs) {
    commands.Add(
        id, [this, handler](unsigned) { (this->*handler)(); }, EnableWhen(needs));
}

void CVelmoraDoc::AddCommand(unsigned id, void (CVelmoraDoc::*handler)(),
                             void (CVelmoraDoc::*update)(CCmdUI&)) {
    commands.Add(
        id, [this, handler](unsigned) { (this->*handler)(); },
        [this, update](CCmdUI& state) { (this->*update)(state); });
}

// Runs once, from the constructor; every handler captures this, and the table is a member of this
// document.
void CVelmoraDoc::BuildCommandTable() {
    // File
    AddCommand(ID_FILE_SAVE, &CVelmoraDoc::OnFileSave);
    AddCommand(ID_FILE_SAVE_AS, &CVelmoraDoc::OnFileSaveAs);
    // Orientation
    AddCommand(ID_FLIP_HORIZONTAL, &CVelmoraDoc::OnFlipHorizontal, NEEDS_IMAGE);
    AddCommand(ID_FLIP_VERTICAL, &CVelmoraDoc::OnFlipVertical, NEEDS_IMAGE);
    AddCommand(ID_ROTATE_LEFT, &CVelmoraDoc::OnRotateLeft, NEEDS_IMAGE);
    AddCommand(ID_ROTATE_RIGHT, &CVelmoraDoc::OnRotateRight, NEEDS_IMAGE);
    AddCommand(ID_RESTORE_ORIENTATION, &CVelmoraDoc::OnRestoreOrientation, NEEDS_IMAGE);
    AddCommand(ID_INVERSE, &CVelmoraDoc::OnInverse, NEEDS_IMAGE);
    // Window and level
    AddCommand(ID_WINDOW_EDIT, &CVelmoraDoc::OnWindowEdit, NEEDS_DICOM);
    AddCommand(ID_WINDOW_DEFAULT, &CVelmoraDoc::OnWindowDefault, NEEDS_DICOM);
    AddCommand(ID_WINDOW_AUTO, &CVelmoraDoc::OnWindowAuto, NEEDS_DICOM);
    // ID_PRESET_FIRST + n calls ApplyPreset(n).
    commands.AddRange(
        ID_PRESET_FIRST, ID_PRESET_LAST, [this](unsigned id) { ApplyPreset(id - ID_PRESET_FIRST); },
        EnableWhen(NEEDS_DICOM));
    AddCommand(ID_SAVE_PRESET, &CVelmoraDoc::OnSavePreset, NEEDS_DICOM);
    commands.AddUpdate(ID_PRESET_COMBO, [this](CCmdUI& update) { UpdatePresetCombo(update); });
    // Filters
    for (const CImageFilter& filter : GetImageFilters())
        commands.Add(
            filter.commandId, [this, &filter](unsigned) { ApplyFilter(filter); }, EnableWhen(NEEDS_IMAGE));
    // Image
    AddCommand(ID_IMAGE_SIZE, &CVelmoraDoc::OnImageSize, NEEDS_IMAGE);
    AddCommand(ID_RESET_CALIBRATION, &CVelmoraDoc::OnResetCalibration, &CVelmoraDoc::UpdateResetCalibration);
    AddCommand(ID_DICOM_TAGS, &CVelmoraDoc::OnDicomTags, NEEDS_DICOM);
    // Navigation
    AddCommand(ID_PREVIOUS_PLANE, &CVelmoraDoc::OnPreviousPlane, &CVelmoraDoc::UpdatePreviousPlane);
    AddCommand(ID_NEXT_PLANE, &CVelmoraDoc::OnNextPlane, &CVelmoraDoc::UpdateNextPlane);
    AddCommand(ID_NEXT_IMAGE, &CVelmoraDoc::OnNextImage);
    AddCommand(ID_PREVIOUS_IMAGE, &CVelmoraDoc::OnPreviousImage);
    // Export
    AddCommand(ID_COPY_IMAGE, &CVelmoraDoc::OnCopyImage, NEEDS_IMAGE);
    AddCommand(ID_EXPORT_CLIPBOARD, &CVelmoraDoc::OnExportClipboard, NEEDS_IMAGE);
    AddCommand(ID_EXPORT_PICTURE, &CVelmoraDoc::ExportPictures);
    AddCommand(ID_EXPORT_VIDEO, &CVelmoraDoc::ExportVideo);
    // Annotations
    AddCommand(ID_SHOW_ANNOTATIONS, &CVelmoraDoc::OnShowAnnotations, &CVelmoraDoc::UpdateShowAnnotations);
    AddCommand(ID_DELETE_ALL_ANNOTATIONS, &CVelmoraDoc::OnDeleteAllAnnotations);
    // Options
    AddCommand(ID_PREFERENCES, &CVelmoraDoc::OnPreferences);
    AddCommand(ID_OPTIONS_MEASURE, &CVelmoraDoc::OnMeasureOptions);
    // Status-bar panes
    commands.AddUpdate(ID_PANE_IMAGE_SIZE, [this](CCmdUI& update) { UpdateImageSizePane(update); });
    commands.AddUpdate(ID_PANE_PLANE, [this](CCmdUI& update) { UpdatePlanePane(update); });
    BuildLayoutCommands();
}

// The layout ids must be consecutive and in LayoutShape order: ID_LAYOUT_1X1 + n is shape n.
// Layout commands are enabled only when a tree is open.
void CVelmoraDoc::BuildLayoutCommands() {
    const auto shapeOf = [](unsigned id) { return static_cast<LayoutShape>(id - ID_LAYOUT_1X1); };
    commands.AddRange(
        ID_LAYOUT_1X1, ID_LAYOUT_3X3, [this, shapeOf](unsigned id) { SetLayoutShape(shapeOf(id)); },
        [this, shapeOf](CCmdUI& update) {
            update.Enable(root != nullptr);
            update.SetCheck(layout->GetShape() == shapeOf(update.GetId()));
        });
    commands.Add(
        ID_MAXIMIZE_VIEWPORT, [this](unsigned) { ToggleMaximizeViewport(); },
        [this](CCmdUI& update) {
            // Maximizing is enabled only when the grid has more than one cell.
            update.Enable(layout->GetGrid().Count() > 1);
            update.SetCheck(layout->IsMaximized());
        });
    commands.Add(
        ID_SYNC_VIEWPORTS, [this](unsigned) { SetSyncEnabled(!layout->IsSyncEnabled()); },
        [this](CCmdUI& update) { update.SetCheck(layout->IsSyncEnabled()); });
    commands.Add(
        ID_LINK_SERIES, [this](unsigned) { ToggleLinkSeries(); },
        [this](CCmdUI& update) {
            // Enabled to remove existing links, or to link when the active viewport shows a series
            // and more than one viewport is visible.
            update.Enable(layout->HasLinks() ||
                          (layout->GetActiveViewport().series && layout->GetVisibleViewports().size() > 1));
            update.SetCheck(layout->HasLinks());
        });
    commands.Add(
        ID_LINK_WINDOW, [this](unsigned) { layout->SetWindowLinkEnabled(!layout->IsWindowLinkEnabled()); },
        [this](CCmdUI& update) { update.SetCheck(layout->IsWindowLinkEnabled()); });
    commands.Add(
        ID_REFERENCE_BOUNDS,
        [this](unsigned) {
            // The flag alone changes nothing on screen; NOTIFY_LAYOUT makes the views redraw.
            layout->SetStackBoundsShown(!layout->IsStackBoundsShown());
            NotifyAll(NOTIFY_LAYOUT);
        },
        [this](CCmdUI& update) { update.SetCheck(layout->IsStackBoundsShown()); });
}

void CVelmoraDoc::OnFileSave() {
    Save();
}

void CVelmoraDoc::OnFileSaveAs() {
    // Save As always asks, even for an image saved before.
    DoSave(std::wstring(), true);
}

void CVelmoraDoc::OnFlipHorizontal() {
    ChangeCurrentImage<CImageObject>([](CImageObject& image) { return image.Flip(true); });
}

void CVelmoraDoc::OnFlipVertical() {
    ChangeCurrentImage<CImageObject>([](CImageObject& image) { return image.Flip(false); });
}

void CVelmoraDoc::OnRotateLeft() {
    ChangeCurrentImage<CImageObject>([](CImageObject& image) { return image.Rotate90(true); });
}

void CVelmoraDoc::OnRotateRight() {
    ChangeCurrentImage<CImageObject>([](CImageObject& image) { return image.Rotate90(false); });
}

void CVelmoraDoc::OnRestoreOrientation() {
    // Restoring orientation is announced but does not mark the document.
    ChangeCurrentImage<CImageObject>([](CImageObject& image) { return image.RestoreOrientation(); },
                                     NOTIFY_IMAGE, false);
}

void CVelmoraDoc::OnInverse() {
    // Only what is shown changes: the document is not marked.
    ChangeCurrentImage<CImageObject>([](CImageObject& image) { image.Invert(); }, NOTIFY_IMAGE, false);
}

// The dialog starts from the image's current window; cancelling leaves it as it was, and the
// document is not marked.
void CVelmoraDoc::OnWindowEdit() {
    CDCMImageObject* image = GetCurrentDicomImage();
    if (!image)
        return;
    double center = 0;
    double width = 0;
    image->GetWindow(center, width);
    if (!GetDialogService().EditWindowing(center, width))
        return;
    image->SetWindow(center, width);
    NotifyAll(NOTIFY_WINDOWLEVEL);
}

void CVelmoraDoc::OnWindowDefault() {
    // Window changes are announced as NOTIFY_WINDOWLEVEL, so linked viewports follow, and do not
    // mark the document.
    ChangeCurrentImage<CDCMImageObject>([](CDCMImageObject& image) { image.ApplyDefaultWindow(); },
                                        NOTIFY_WINDOWLEVEL, false);
}

void CVelmoraDoc::OnWindowAuto() {
    ChangeCurrentImage<CDCMImageObject>([](CDCMImageObject& image) { image.ApplyAutoWindow(); },
                                        NOTIFY_WINDOWLEVEL, false);
}

// The new preset goes into the settings' preset list; the image's window is not changed.
void CVelmoraDoc::OnSavePreset() {
    CDCMImageObject* image = GetCurrentDicomImage();
    auto settings = GetSettings();
    if (!image || !settings)
        return;
    std::wstring name;
    double center = 0;
    double width = 0;
    image->GetWindow(center, width);
    if (GetDialogService().SavePreset(name, center, width))
        settings->GetPresets().AddPreset(name, center, width);
}

void CVelmoraDoc::OnImageSize() {
    CImageObject* image = GetCurrentImage();
    if (!image)
        return;
    // The dialog starts from the current size in pixels; after the resize the size text is
    // recomputed from the new bounds.
    int width = static_cast<int>(image->GetWidth());
    int height = static_cast<int>(image->GetHeight());
    // An empty picture is refused: it would measure and show nothing.
    if (!GetDialogService().AskImageSize(width, height) || width <= 0 || height <= 0)
        return;
    image->Resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    NotifyAll(NOTIFY_IMAGE);
    SetModifiedFlag(true);
    UpdateImageSizeText();
}

// Only a calibrated image can be reset; UpdateResetCalibration enables the command on the same
// condition.
void CVelmoraDoc::OnResetCalibration() {
    CImageObject* image = GetCurrentImage();
    if (!image || !image->IsCalibrated())
        return;
    image->ResetCalibration();
    RefreshCalibration(); // the series' other images that shared it
    NotifyAll(NOTIFY_IMAGE);
}

void CVelmoraDoc::UpdateResetCalibration(CCmdUI& update) {
    const CImageObject* image = GetCurrentImage();
    update.Enable(image && image->IsCalibrated());
}

void CVelmoraDoc::OnDicomTags() {
    if (CDCMImageObject* image = GetCurrentDicomImage())
        GetDialogService().ShowTags(*image);
}

void CVelmoraDoc::OnPreviousPlane() {
    PreviousPlane(true);
}

void CVelmoraDoc::UpdatePreviousPlane(CCmdUI& update) {
    CDCMImageObject* image = GetCurrentDicomImage();
    // Enabled from the second frame on.
    update.Enable(image && image->GetCurrentFrame() != 0);
}

void CVelmoraDoc::OnNextPlane() {
    NextPlane(true);
}

void CVelmoraDoc::UpdateNextPlane(CCmdUI& update) {
    CDCMImageObject* image = GetCurrentDicomImage();
    // Unsigned on purpose: an image that reports no frames keeps the command enabled.
    update.Enable(image && static_cast<unsigned>(image->GetCurrentFrame()) <
                               static_cast<unsigned>(image->GetFrameCount() - 1));
}

void CVelmoraDoc::OnNextImage() {
    // Steps over the whole tree and wraps at its ends; with a scheduler set the step is deferred.
    NextImage(true, CDicomContainer::SCOPE_ALL);
}

void CVelmoraDoc::OnPreviousImage() {
    PreviousImage(true, CDicomContainer::SCOPE_ALL);
}

void CVelmoraDoc::OnCopyImage() {
    CopyImageToClipboard();
}

void CVelmoraDoc::OnExportClipboard() {
    // Without a current image nothing happens, not even a message.
    if (!GetCurrentImage())
        return;
    GetMessageService().ShowMessage(CopyImageToClipboard()
                                        ? L"Image is exported to clipboard"
                                        : L"There is a problem. Image isn't exported to clipboard");
}

void CVelmoraDoc::OnShowAnnotations() {
    CImageObject* image = GetCurrentImage();
    if (!image)
        return;
    // Toggles the visibility of the current image's annotations only.
    image->SetAnnotationsVisible(!image->AreAnnotationsVisible());
    NotifyAll(NOTIFY_ANNOTATIONS);
}

void CVelmoraDoc::UpdateShowAnnotations(CCmdUI& update) {
    CImageObject* image = GetCurrentImage();
    update.Enable(image != nullptr);
    update.SetCheck(image && image->AreAnnotationsVisible());
}

void CVelmoraDoc::OnDeleteAllAnnotations() {
    CImageObject* image = GetCurrentImage();
    if (!image)
        return;
    // A deleted annotation still held elsewhere must not measure through this image.
    for (auto& annotation : image->GetAnnotations()) {
        if (annotation && annotation->GetImage() == image)
            annotation->SetImage(nullptr);
    }
    image->DeleteAllAnnotations();
    selection->Clear(CSelection::SELECT_NOTIFY);
    NotifyAll(NOTIFY_ANNOTATIONS);
}

void CVelmoraDoc::OnPreferences() {
    // Both option commands open the same sheet, on different pages, with this document attached.
    GetDialogService().ShowOptions(IDialogService::kPageGeneral, this);
}

void CVelmoraDoc::OnMeasureOptions() {
    GetDialogService().ShowOptions(IDialogService::kPageMeasure, this);
}

void CVelmoraDoc::UpdateImageSizePane(CCmdUI& update) {
    // The panes are always enabled; an empty text leaves the pane blank.
    update.Enable(true);
    update.SetText(imageSizeText);
}

void CVelmoraDoc::UpdatePlanePane(CCmdUI& update) {
    update.Enable(true);
    update.SetText(GetPlaneText());
}
