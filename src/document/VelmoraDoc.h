#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "document/CommandTable.h"
#include "document/CommandTarget.h"
#include "document/StepScheduler.h"
#include "model/Observer.h"
#include "view/SelectionHost.h"

class CAnnotationObject;
class CBaseObject;
class CCommonImageObject;
class CDCMImageObject;
class CDicomContainer;
class CImageCache;
class CImageReadAhead;
class CImageObject;
class CSelection;
class CViewportLayout;
struct CImageFilter;
class IExportService;
enum class LayoutShape;

// The document of one opened path: owns the loaded hierarchy (or lone picture), knows the current
// object, steps through images and frames, carries the image commands and tells its observers (the
// views and the browser pane) what changed. Every notification is sent with no sender.
class CVelmoraDoc : public CSObserver, public ISelectionHost, public ICommandTarget {
public:
    // The document template's description: title, document name, extension and file type.
    static const wchar_t* const kTemplateString;

    CVelmoraDoc();
    // Detaches every observer (each is told it has no subject any more) before anything is released.
    ~CVelmoraDoc() override;
    CVelmoraDoc(const CVelmoraDoc&) = delete;
    CVelmoraDoc& operator=(const CVelmoraDoc&) = delete;

    // Life cycle.
    bool OnNewDocument() { return true; }
    // Replaces the root with what the import service returns for `path` (a file, a DICOMDIR, or a
    // folder ending with a separator), makes its first image current and sends NOTIFY_LOADED. False
    // when nothing could be opened; the import service has told the user.
    bool OnOpenDocument(const std::wstring& path);
    // Writes the current image as a DICOM file; clears the modified flag on success, otherwise shows
    // "Couldn't save the file" with the reason.
    bool OnSaveDocument(const std::wstring& path);
    // Saves under `path`, or asks for a name when it is empty, proposing "<name>-edited.dcm" beside
    // the current image's file. Refuses (with a message) the image's own file, the file the document
    // was opened from and any file open in a document: nothing opened is ever written over. With
    // `replace` the name becomes the document's path.
    bool DoSave(const std::wstring& path, bool replace);
    // "Save" and the close prompt's Yes: the current image goes to the file it was saved to before,
    // else a name is asked for as by Save As. False when cancelled or failed.
    bool Save();
    // Why `path` may not be written by a save ("" when it may): it is a file open in a document.
    static std::wstring WhyNotSaveTo(const std::wstring& path);
    bool IsModified() const { return modified; }
    void SetModifiedFlag(bool value = true) { modified = value; }
    const std::wstring& GetPathName() const { return pathName; }
    void SetPathName(const std::wstring& path) { pathName = path; }
    const std::wstring& GetTitle() const { return title; }
    // The file the last successful save wrote, and how many saves succeeded: the frame tells the
    // user where the file went.
    const std::wstring& GetLastSavedPath() const { return lastSavedPath; }
    unsigned GetSaveCount() const { return saveCount; }
    void SetTitle(const std::wstring& value) { title = value; }

    // The current object: an image or whatever hierarchy node the browser pane handed over.
    CBaseObject* GetCurrentObject() const override { return currentObject; }
    // The current object when it is an image (kind 1 or 2), a DICOM image (1), a picture (2).
    CImageObject* GetCurrentImage() const;
    CDCMImageObject* GetCurrentDicomImage() const;
    CCommonImageObject* GetCurrentPictureImage() const;
    // Loads an image, makes the object current, applies the window its series remembers, updates
    // the image-size text and empties the selection (NOTIFY_CURRENT). Sends no NOTIFY_IMAGE.
    // The object must belong to the tree of the root (or be null).
    void SetCurrentObject(CBaseObject* object);
    // The viewports of the document. The active one shows the current object: SetCurrentObject
    // shows its object there and (with synchronisation on) moves the viewports that follow it.
    CViewportLayout& GetLayout() const { return *layout; }
    // Makes a visible viewport active and its object current, leaving the others where they are;
    // NOTIFY_LAYOUT, and NOTIFY_IMAGE with the object for the browser. False for a viewport that is not
    // visible.
    bool ActivateViewport(size_t index);
    // A new grid, remembered as the next document's unless `remember` is false; NOTIFY_LAYOUT.
    void SetLayoutShape(LayoutShape shape, bool remember = true);
    // The active viewport alone and back; NOTIFY_LAYOUT.
    void ToggleMaximizeViewport();
    // Synchronised scrolling on or off; turning it on brings the followers to the active viewport.
    void SetSyncEnabled(bool enabled);
    // Links the active viewport with the other visible ones of parallel series at their present
    // offsets (see CViewportLayout::LinkSeries).
    bool LinkSeries();
    // "Link Series": links as LinkSeries does, or, while any viewports are linked, unlinks them all.
    void ToggleLinkSeries();
    // Images or series joined the tree (a study still arriving): the positions in the tree and the
    // viewports' places are found again and the views repaint (NOTIFY_LAYOUT), so their overlays
    // count the new images.
    void TreeChanged();
    // A new reference to the root; empty when nothing was loaded.
    std::shared_ptr<CBaseObject> GetRoot() const { return root; }
    // The root when it is a hierarchy, else null.
    CDicomContainer* GetContainer() const;

    // The annotation selection of this document.
    CSelection& GetSelection() { return *selection; }
    std::shared_ptr<CSelection> GetSelectionPtr() const { return selection; }
    // The observer list (this document); the selection notifies through it.
    ISObserver* GetSubject() override { return this; }
    // Notify with no sender, so every observer hears it.
    // A window change (NOTIFY_WINDOWLEVEL) first goes to the linked viewports' images.
    void NotifyAll(unsigned code, void* param = nullptr);

    // Frame stepping on the current DICOM image; NOTIFY_IMAGE (null parameter) when it moved.
    bool NextPlane(bool wrap);
    bool PreviousPlane(bool wrap);
    void SetPlane(int index);
    // Image stepping through the hierarchy; scope 1 series, 2 study, 3 patient, 4 all. NOTIFY_IMAGE
    // with the new image as parameter. False (and nothing changed) without a hierarchy or a next
    // image.
    bool NextImage(bool wrap, int scope);
    bool PreviousImage(bool wrap, int scope);
    // With a scheduler, NextImage and PreviousImage only move through the tree, and the image where
    // the steps end is loaded and shown (NOTIFY_IMAGE) when the scheduler calls FinishSteps: the
    // steps in between are skipped. Without one (null) every step shows its image at once.
    void SetStepScheduler(IStepScheduler* scheduler);
    void FinishSteps();
    bool HasPendingSteps() const { return stepPending; }
    // The renderings of the images this document showed, within the memory budget of the settings.
    CImageCache& GetImageCache() { return *imageCache; }

    // Animation driven by the view's timer; AnimationStep returns false when it should stop.
    void StartAnimation();
    void StopAnimation();
    bool AnimationStep(bool reverse);
    bool IsAnimationRunning() const { return animationRunning; }

    // Hands a finished annotation to the current image (NOTIFY_ANNOTATIONS). False only for an
    // empty pointer.
    bool AddAnnotation(const std::shared_ptr<CAnnotationObject>& annotation);
    // Recomputes the measurements of every loaded image's annotations after a new calibration.
    void RefreshCalibration();

    // The status-bar texts: "   WxH   " of the current image, " Plane: f/n " of a DICOM image.
    void UpdateImageSizeText();
    const std::wstring& GetImageSizeText() const { return imageSizeText; }
    std::wstring GetPlaneText() const;

    // Frame 0 of the current image onto the clipboard; false without an image, a bitmap or a
    // clipboard.
    bool CopyImageToClipboard();
    // Applies preset `index` of the settings' preset list to the current DICOM image
    // (NOTIFY_WINDOWLEVEL, modified). The combo box calls it for presets past the twentieth, whose
    // command ids would collide with the commands after 32840. False when nothing was applied.
    bool ApplyPreset(size_t index);

    // Command routing: the selection first, then the document's own table.
    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

private:
    // What a command needs of the current object to be enabled.
    enum CommandNeeds : int {
        NEEDS_NOTHING,
        NEEDS_IMAGE,
        NEEDS_DICOM,
    };
    CCommandTable::UpdateRule EnableWhen(CommandNeeds needs);
    void AddCommand(unsigned id, void (CVelmoraDoc::*handler)(), CommandNeeds needs = NEEDS_NOTHING);
    void AddCommand(unsigned id, void (CVelmoraDoc::*handler)(), void (CVelmoraDoc::*update)(CCmdUI&));
    void BuildCommandTable();
    // The layout commands: the grids, maximizing, synchronisation and the links.
    void BuildLayoutCommands();
    // Runs `operation` on the current image (the current DICOM image when Image is
    // CDCMImageObject); when there is one, and the operation changed it (an operation returning
    // bool tells), notifies `code` and, with `markModified`, marks the document modified.
    template <typename Image, typename Operation>
    void ChangeCurrentImage(Operation operation, unsigned code = NOTIFY_IMAGE, bool markModified = true);

    // The handlers of the command table, one per command.
    void OnFileSave();
    void OnFileSaveAs();
    void OnFlipHorizontal();
    void OnFlipVertical();
    void OnRotateLeft();
    void OnRotateRight();
    void OnRestoreOrientation();
    void OnInverse();
    void OnWindowEdit();
    void OnWindowDefault();
    void OnWindowAuto();
    void OnSavePreset();
    void OnImageSize();
    void OnResetCalibration();
    void UpdateResetCalibration(CCmdUI& update);
    void OnDicomTags();
    void OnPreviousPlane();
    void UpdatePreviousPlane(CCmdUI& update);
    void OnNextPlane();
    void UpdateNextPlane(CCmdUI& update);
    void OnNextImage();
    void OnPreviousImage();
    void OnCopyImage();
    void OnExportClipboard();
    void OnShowAnnotations();
    void UpdateShowAnnotations(CCmdUI& update);
    void OnDeleteAllAnnotations();
    void OnPreferences();
    void OnMeasureOptions();
    void UpdateImageSizePane(CCmdUI& update);
    void UpdatePlanePane(CCmdUI& update);
    // Runs a filter of the Filter menu on the current image, asking for its iteration count first.
    void ApplyFilter(const CImageFilter& filter);
    void ExportPictures();
    void ExportVideo();
    // Writes through the export service under a busy cursor and tells the user how it went.
    void RunExport(const std::function<bool(IExportService&)>& write);
    void UpdatePresetCombo(CCmdUI& update);

    // Whether `path` names the document's source or a file of its tree.
    bool HoldsFile(const std::wstring& path) const;
    std::wstring ProposedSaveName() const;

    // The platform document part.
    std::wstring title;
    std::wstring pathName;
    bool modified = false;
    // The path the document was opened from (the path name changes with Save As).
    std::wstring sourcePath;
    // Where each image was saved last: Save writes there again.
    std::map<const CImageObject*, std::wstring> savedPaths;
    std::wstring lastSavedPath;
    unsigned saveCount = 0;

    // The current-object part of SetCurrentObject, without the viewports.
    void MakeCurrent(CBaseObject* object);
    // Moves the viewports that follow the active one; NOTIFY_IMAGE with the first that moved.
    void FollowActiveViewport();
    // One image step, deferred when a scheduler is set and `mayDefer`.
    bool StepImage(bool forward, bool wrap, int scope, bool mayDefer);
    // After the images on screen changed: they are the most recently shown in the cache, and the
    // images ahead of them in the direction of travel are read ahead.
    void AfterImagesShown();

    std::wstring imageSizeText;
    CBaseObject* currentObject = nullptr;
    std::unique_ptr<CViewportLayout> layout;
    std::shared_ptr<CBaseObject> root;
    bool animationRunning = false;
    CBaseObject* savedObject = nullptr;
    std::shared_ptr<CSelection> selection;
    CCommandTable commands;
    IStepScheduler* stepScheduler = nullptr;
    bool stepPending = false;
    bool stepForward = true;
    std::unique_ptr<CImageCache> imageCache;
    std::unique_ptr<CImageReadAhead> readAhead;
};
