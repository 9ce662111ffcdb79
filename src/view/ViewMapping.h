#pragma once

#include <string>

#include "view/CoordsMapping.h"
#include "view/MappingHost.h"
#include "view/Matrix3x3.h"
#include "view/RectF.h"

// Scroll-bar notifications, the same on both axes (up/left decreases the position).
enum ScrollRequest : int {
    SCROLL_LINE_UP = 0,
    SCROLL_LINE_DOWN = 1,
    SCROLL_PAGE_UP = 2,
    SCROLL_PAGE_DOWN = 3,
    SCROLL_THUMB_POSITION = 4,
    SCROLL_THUMB_TRACK = 5,
    SCROLL_TOP = 6,
    SCROLL_BOTTOM = 7,
    SCROLL_END = 8,
};

// The zoom, fit mode, scroll positions and image/window matrices of the image view. The picture
// is centred on an axis where it is smaller than the window and scrolled where it is larger.
// The view owns one and answers its host calls.
//
// A zero-width or zero-height object, or an empty client area, has no fit zoom: in fit mode
// UpdateMapping then keeps the previous bounds, zoom and matrices (as it does without an object)
// and ComputeFitZoom returns 0, so no matrix is ever inverted with a zero determinant.
class CViewMapping : public ICoordsMapping {
public:
    explicit CViewMapping(IMappingHost& host);

    void ImageToWindowPoint(Point& point) override;
    void ImageToWindowRect(RectF& rect) override;
    void WindowToImageRect(RectF& rect) override;
    void WindowToImagePoint(Point& point) override;

    // Integer variants: the integers become floats, go through the matrix and are truncated
    // toward zero.
    virtual void ImageToWindowPoint(int& x, int& y);
    virtual void ImageToWindowRect(int& left, int& top, int& right, int& bottom);
    virtual void WindowToImageRect(int& left, int& top, int& right, int& bottom);
    virtual void WindowToImagePoint(int& x, int& y);

    // Takes over the zoom, fit mode, scroll positions, ranges and matrices of `other` (another viewport's
    // mapping handing its place over); this mapping keeps its own host.
    void CopyStateFrom(const CViewMapping& other);

    // Recomputes the object bounds, the fit zoom (in fit mode) and both matrices. Called after
    // every change of zoom, fit mode, scroll position, window size or current object.
    void UpdateMapping();
    // Recomputes the scroll ranges and positions and shows or hides the scroll bars. A position
    // keeps its share of the range; a bar that appears opens at the middle of its range.
    void UpdateScrollBars();

    // Leaves fit mode with a fixed zoom; a zoom below 0.1 (or not a number) is ignored.
    void SetZoom(float z);
    float GetZoom() const { return zoom; }
    bool IsFitToWindow() const { return fitToWindow; }
    // Whether the zoom is exactly 1:1 (the check of the "1:1" command).
    bool IsActualSize() const { return zoom == 1.0f; }
    // Enters fit mode; nothing happens when already in it.
    void FitToWindow();
    // Fixed mode at zoom 1.
    void ActualSize();
    // The zoom at which the object fits the window; 0 without an object. Changes nothing.
    float ComputeFitZoom();

    // Clamp a position to the range and apply it, repainting only when it changed.
    void ScrollHorzTo(int pos);
    void ScrollVertTo(int pos);
    // A scroll-bar notification: lines step 10, pages 100; `thumbPosition` is used by the thumb
    // requests; other codes re-apply the current position.
    void OnScroll(bool horizontal, int request, int thumbPosition);

    // Hands the zoom to the status bar.
    void UpdateZoomIndicator();
    // Ctrl+wheel: one notch (120) zooms by 0.1, away from the user in, towards the user out.
    void WheelZoom(int delta);
    // The status-bar slider (0 to 400) sets the zoom in hundredths.
    void SetZoomFromSlider(int position);
    // The slider position and pane number for a zoom: zoom x 100 rounded.
    static int ZoomPercent(float zoom);
    // The text of the status-bar zoom pane, "156%".
    static std::wstring ZoomPaneText(float zoom);

    // What the custom zoom dialog starts from, and its result on OK.
    int GetZoomPercent() const { return ZoomPercent(zoom); }
    int GetFitPercent() { return ZoomPercent(ComputeFitZoom()); }
    void ApplyCustomZoom(bool fitChosen, int percent);

    // The view's first update: scroll bars enabled at position 0, then ranges, mapping and indicator.
    void InitialUpdate();
    // After the window was resized (and its back buffer adjusted).
    void OnResize();

    float GetScrollX() const { return scrollX; }
    float GetScrollY() const { return scrollY; }
    int GetScrollMinX() const { return scrollMinX; }
    int GetScrollMaxX() const { return scrollMaxX; }
    int GetScrollMinY() const { return scrollMinY; }
    int GetScrollMaxY() const { return scrollMaxY; }
    RectF GetImageBounds() const { return imageBounds; }
    const Matrix3x3& GetImageToWindow() const { return imageToWindow; }
    const Matrix3x3& GetWindowToImage() const { return windowToImage; }

private:
    // One scroll axis of UpdateScrollBars; `low`/`high` are the unscrolled picture's edges.
    void UpdateScrollAxis(bool horizontal, int low, int high, int clientExtent, int oldMinimum,
                          int oldMaximum, float& scroll, int& minimum, int& maximum);
    void ScrollTo(bool horizontal, int pos);

    IMappingHost& host;
    Matrix3x3 imageToWindow;
    Matrix3x3 windowToImage;
    RectF imageBounds;
    float scrollX = 0;
    float scrollY = 0;
    int scrollMinX = 0;
    int scrollMaxX = 0;
    int scrollMinY = 0;
    int scrollMaxY = 0;
    float zoom = 1.0f;
    bool fitToWindow = true;
};
