/*
 * Turns the zoom, fit mode and scroll positions into a pair of image/window matrices, and keeps
 * the host's scroll bars and zoom indicator in step with them. UpdateMapping builds the forward
 * matrix from the object bounds, the zoom and a centring or scroll offset, then inverts it.
 * UpdateScrollBars measures the unscrolled picture to set the ranges and leaves the unscrolled
 * matrices behind, so zoom and mode changes run it first and UpdateMapping second. Scrolling
 * clamps to the stored ranges and moves the window contents by the difference.
 */
#include "view/ViewMapping.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// The smaller of the two axis ratios, or 0 when either extent (of the object or the window) is
// empty: such a zoom would be infinite, undefined or 0, and 0 cannot be inverted.
float FitZoomOf(const RectF& bounds, int clientWidth, int clientHeight) {
    const float width = bounds.Width();
    const float height = bounds.Height();
    // The negated tests make a NaN width or height return 0 too. Example: bounds of 1000 x 500 in
    // an 800 x 600 client give min(0.8, 1.2) = 0.8.
    if (!(width > 0) || !(height > 0) || clientWidth <= 0 || clientHeight <= 0)
        return 0;
    const float z =
        std::min(static_cast<float>(clientWidth) / width, static_cast<float>(clientHeight) / height);
    return std::isfinite(z) ? z : 0;
}

// Only the two corners are mapped, so an axis-flipping matrix would give swapped edges;
// UpdateScrollBars normalises after mapping.
void MapRect(const Matrix3x3& matrix, RectF& rect) {
    const Point topLeft = matrix.Apply(Point{rect.left, rect.top});
    const Point bottomRight = matrix.Apply(Point{rect.right, rect.bottom});
    rect.left = topLeft.x;
    rect.top = topLeft.y;
    rect.right = bottomRight.x;
    rect.bottom = bottomRight.y;
}

void MapIntPoint(const Matrix3x3& matrix, int& x, int& y) {
    const Point p = matrix.Apply(Point{static_cast<float>(x), static_cast<float>(y)});
    // Truncation toward zero: 2.7 becomes 2 and -2.7 becomes -2.
    x = static_cast<int>(p.x);
    y = static_cast<int>(p.y);
}

void MapIntRect(const Matrix3x3& matrix, int& left, int& top, int& right, int& bottom) {
    RectF rect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
               static_cast<float>(bottom)};
    MapRect(matrix, rect);
    rect.ToIntRect(left, top, right, bottom);
}
} // namespace

CViewMapping::CViewMapping(IMappingHost& host) : host(host) {}

void CViewMapping::ImageToWindowPoint(Point& point) {
    point = imageToWindow.Apply(point);
}

void CViewMapping::ImageToWindowRect(RectF& rect) {
    MapRect(imageToWindow, rect);
}

void CViewMapping::WindowToImageRect(RectF& rect) {
    MapRect(windowToImage, rect);
}

void CViewMapping::WindowToImagePoint(Point& point) {
    point = windowToImage.Apply(point);
}

void CViewMapping::ImageToWindowPoint(int& x, int& y) {
    MapIntPoint(imageToWindow, x, y);
}

void CViewMapping::ImageToWindowRect(int& left, int& top, int& right, int& bottom) {
    MapIntRect(imageToWindow, left, top, right, bottom);
}

void CViewMapping::WindowToImageRect(int& left, int& top, int& right, int& bottom) {
    MapIntRect(windowToImage, left, top, right, bottom);
}

void CViewMapping::WindowToImagePoint(int& x, int& y) {
    MapIntPoint(windowToImage, x, y);
}

void CViewMapping::CopyStateFrom(const CViewMapping& other) {
    imageToWindow = other.imageToWindow;
    windowToImage = other.windowToImage;
    imageBounds = other.imageBounds;
    scrollX = other.scrollX;
    scrollY = other.scrollY;
    scrollMinX = other.scrollMinX;
    scrollMaxX = other.scrollMaxX;
    scrollMinY = other.scrollMinY;
    scrollMaxY = other.scrollMaxY;
    zoom = other.zoom;
    fitToWindow = other.fitToWindow;
}

void CViewMapping::UpdateMapping() {
    int clientWidth = 0, clientHeight = 0;
    host.GetClientSize(clientWidth, clientHeight);
    RectF bounds;
    if (!host.GetObjectBounds(bounds))
        return;
    const float z = fitToWindow ? FitZoomOf(bounds, clientWidth, clientHeight) : zoom;
    if (!(z > 0))
        return;
    imageBounds = bounds;
    // The fit zoom follows the picture's and the window's size; the indicators follow it.
    const bool zoomChanged = zoom != z;
    zoom = z;
    const float width = imageBounds.Width();
    const float height = imageBounds.Height();
    // The products combine moving the bounds' top-left to the origin, scaling by z, and then
    // adding the window offset ox, oy.
    const Matrix3x3 a = Matrix3x3::Translation(-imageBounds.left, -imageBounds.top) * Matrix3x3::Scale(z, z);

    const float cw = static_cast<float>(clientWidth);
    const float ch = static_cast<float>(clientHeight);
    float ox = -scrollX;
    // Where the picture is narrower than what remains of the window, it is centred instead of
    // scrolled. Example: client 800, width 400, zoom 1 and no scroll give ox = (800 - 400) / 2 =
    // 200; otherwise the offset is the negative scroll position.
    if (cw - scrollX > width * z)
        ox = (cw - scrollX - width * z) * 0.5f;
    float oy = -scrollY;
    if (ch - scrollY > height * z)
        oy = (ch - scrollY - height * z) * 0.5f;
    imageToWindow = a * Matrix3x3::Translation(ox, oy);
    // z was checked positive above, so the matrix has an inverse.
    windowToImage = imageToWindow.Inverse();
    if (zoomChanged)
        UpdateZoomIndicator();
}

void CViewMapping::UpdateScrollBars() {
    const float oldScrollX = scrollX;
    const float oldScrollY = scrollY;
    const int oldMinX = scrollMinX, oldMaxX = scrollMaxX;
    const int oldMinY = scrollMinY, oldMaxY = scrollMaxY;

    // Zeroing the scroll measures the picture as it lies unscrolled, so the ranges do not depend
    // on the current position.
    scrollX = scrollY = 0;
    UpdateMapping();
    RectF picture = imageBounds;
    ImageToWindowRect(picture);
    picture.Normalize();
    int left = 0, top = 0, right = 0, bottom = 0;
    picture.ToIntRect(left, top, right, bottom);
    // The matrices stay those of the unscrolled picture; every caller updates the mapping next.
    scrollX = oldScrollX;
    scrollY = oldScrollY;

    int clientWidth = 0, clientHeight = 0;
    host.GetClientSize(clientWidth, clientHeight);
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The old ranges are passed so each axis can rescale its position to its new range.
    UpdateScrollAxis(true, left, right, clientWidth, oldMinX, oldMaxX, scrollX, minX, maxX);
    UpdateScrollAxis(false, top, bottom, clientHeight, oldMinY, oldMaxY, scrollY, minY, maxY);
    scrollMinX = minX;
    scrollMaxX = maxX;
    scrollMinY = minY;
    scrollMaxY = maxY;
}

void CViewMapping::UpdateScrollAxis(bool horizontal, int low, int high, int clientExtent, int oldMinimum,
                                    int oldMaximum, float& scroll, int& minimum, int& maximum) {
    // A picture inside the client on this axis needs no bar, so its range and position drop to 0
    // and the bar is hidden.
    if (low >= 0 && high <= clientExtent) {
        minimum = maximum = 0;
        scroll = 0;
        host.ShowScrollBar(horizontal, false);
        return;
    }
    // Example: picture edges 0 and 1200 in an 800-wide client give the range 0 to 400.
    minimum = low <= 0 ? low : 0;
    maximum = high - clientExtent > 0 ? high - clientExtent : 0;
    host.SetScrollRange(horizontal, minimum, maximum);
    const int oldLength = oldMaximum - oldMinimum;
    const int newLength = maximum - minimum;
    // The position keeps its share of the range: 50 in a range of length 200 becomes 100 in one of
    // length 400. With no earlier range it opens at the integer-halved middle.
    if (oldLength > 0)
        scroll = scroll / static_cast<float>(oldLength) * 100.0f * static_cast<float>(newLength) / 100.0f;
    else
        scroll = static_cast<float>(newLength / 2);
    host.SetScrollPos(horizontal, static_cast<int>(scroll));
    host.ShowScrollBar(horizontal, true);
}

void CViewMapping::SetZoom(float z) {
    // NaN and infinity would poison both matrices, so they are ignored like a too small zoom.
    if (!(static_cast<double>(z) >= 0.1) || !std::isfinite(z))
        return;
    zoom = z;
    // A set zoom always leaves fit mode, even when z equals the current zoom.
    fitToWindow = false;
    UpdateScrollBars();
    UpdateMapping();
    host.InvalidatePicture();
    UpdateZoomIndicator();
}

void CViewMapping::FitToWindow() {
    if (fitToWindow)
        return;
    fitToWindow = true;
    UpdateScrollBars();
    UpdateMapping();
    host.InvalidatePicture();
    UpdateZoomIndicator();
}

void CViewMapping::ActualSize() {
    fitToWindow = false;
    SetZoom(1.0f);
}

float CViewMapping::ComputeFitZoom() {
    RectF bounds;
    if (!host.GetObjectBounds(bounds))
        return 0;
    int clientWidth = 0, clientHeight = 0;
    host.GetClientSize(clientWidth, clientHeight);
    return FitZoomOf(bounds, clientWidth, clientHeight);
}

void CViewMapping::ScrollHorzTo(int pos) {
    ScrollTo(true, pos);
}

void CViewMapping::ScrollVertTo(int pos) {
    ScrollTo(false, pos);
}

void CViewMapping::ScrollTo(bool horizontal, int pos) {
    // The old position comes from the host's bar, not the stored float, so the on-screen move
    // matches what the bar showed.
    const int old = host.GetScrollPos(horizontal);
    const int minimum = horizontal ? scrollMinX : scrollMinY;
    const int maximum = horizontal ? scrollMaxX : scrollMaxY;
    if (pos < minimum)
        pos = minimum;
    if (pos > maximum)
        pos = maximum;
    float& scroll = horizontal ? scrollX : scrollY;
    // Example: going from 30 to 40 moves the window contents by old - pos = -10, the opposite way
    // of the position.
    if (pos != old) {
        host.SetScrollPos(horizontal, pos);
        scroll = static_cast<float>(pos);
        UpdateMapping();
        host.InvalidatePicture();
        if (horizontal)
            host.ScrollWindow(old - pos, 0);
        else
            host.ScrollWindow(0, old - pos);
    }
    // Even when the clamped position equals the bar's, the stored float takes it, so a fractional
    // value left by UpdateScrollAxis becomes the bar's integer.
    scroll = static_cast<float>(pos);
}

void CViewMapping::OnScroll(bool horizontal, int request, int thumbPosition) {
    const int current = host.GetScrollPos(horizontal);
    int pos = current;
    switch (request) {
    case SCROLL_LINE_UP:
        pos = current - 10;
        break;
    case SCROLL_LINE_DOWN:
        pos = current + 10;
        break;
    case SCROLL_PAGE_UP:
        pos = current - 100;
        break;
    case SCROLL_PAGE_DOWN:
        pos = current + 100;
        break;
    case SCROLL_THUMB_POSITION:
    case SCROLL_THUMB_TRACK:
        pos = thumbPosition;
        break;
    case SCROLL_TOP:
        pos = horizontal ? scrollMinX : scrollMinY;
        break;
    case SCROLL_BOTTOM:
        pos = horizontal ? scrollMaxX : scrollMaxY;
        break;
    // The end of a scroll gesture changes nothing; it does not even reapply the position.
    case SCROLL_END:
        return;
    default:
        break;
    }
    ScrollTo(horizontal, pos);
}

void CViewMapping::UpdateZoomIndicator() {
    host.ShowZoom(zoom);
}

void CViewMapping::WheelZoom(int delta) {
    // Example: one notch away (120) adds 0.1; from 0.15, a notch back would give 0.05, which
    // SetZoom ignores, so the zoom stays.
    SetZoom(zoom + static_cast<float>(delta) / 1200.0f);
}

void CViewMapping::SetZoomFromSlider(int position) {
    // Position 150 gives zoom 1.5; positions below 10 fall under the 0.1 limit and are ignored.
    SetZoom(static_cast<float>(position) / 100.0f);
}

int CViewMapping::ZoomPercent(float zoom) {
    // Rounded, so 0.53 reads 53 although 0.53f * 100 lies just below it; held inside int.
    const double percent = std::round(static_cast<double>(zoom) * 100);
    if (!(percent > INT_MIN && percent < INT_MAX))
        return percent > 0 ? INT_MAX : 0;
    return static_cast<int>(percent);
}

std::wstring CViewMapping::ZoomPaneText(float zoom) {
    return std::to_wstring(ZoomPercent(zoom)) + L"%";
}

void CViewMapping::ApplyCustomZoom(bool fitChosen, int percent) {
    if (fitChosen)
        FitToWindow();
    else
        SetZoom(static_cast<float>(percent) / 100.0f);
}

void CViewMapping::InitialUpdate() {
    // Both bars are shown and set to 0 first; UpdateScrollBars then hides each bar the picture
    // does not need.
    host.ShowScrollBar(true, true);
    host.ShowScrollBar(false, true);
    scrollX = scrollY = 0;
    host.SetScrollPos(true, 0);
    host.SetScrollPos(false, 0);
    UpdateScrollBars();
    UpdateMapping();
    UpdateZoomIndicator();
}

void CViewMapping::OnResize() {
    host.InvalidatePicture();
    UpdateScrollBars();
    UpdateMapping();
    UpdateZoomIndicator();
    // Pushes the stored positions, truncated, to both bars again after UpdateScrollAxis may have
    // rescaled them.
    host.SetScrollPos(true, static_cast<int>(scrollX));
    host.SetScrollPos(false, static_cast<int>(scrollY));
}
