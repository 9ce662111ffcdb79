#pragma once

#include "view/RectF.h"

// What the view mapping needs from the window that shows the picture: its client size, its two
// scroll bars, repainting and the zoom indicator of the status bar. The image view implements it;
// tests use a fake.
class IMappingHost {
public:
    virtual ~IMappingHost() = default;

    // Size of the client area in window pixels.
    virtual void GetClientSize(int& width, int& height) = 0;
    // Bounds of the object being shown; false when there is none.
    virtual bool GetObjectBounds(RectF& bounds) = 0;

    // Scroll bars; `horizontal` chooses the bar.
    virtual void SetScrollRange(bool horizontal, int minimum, int maximum) = 0;
    virtual int GetScrollPos(bool horizontal) = 0;
    virtual void SetScrollPos(bool horizontal, int position) = 0;
    virtual void ShowScrollBar(bool horizontal, bool show) = 0;
    // Moves the window contents by (dx, dy) pixels after a scroll.
    virtual void ScrollWindow(int dx, int dy) = 0;

    // Marks the picture dirty and schedules a repaint of the whole client area.
    virtual void InvalidatePicture() = 0;
    // Shows the zoom (window pixels per image pixel) on the status bar's slider and pane.
    virtual void ShowZoom(float zoom) = 0;
};
