#pragma once

#include <wx/dc.h>

typedef struct _cairo_surface cairo_surface_t;

// The view's picture, kept in the display's own memory (a pixmap of the X server under GTK 3).
// Copying the back buffer to the window sends the whole picture to the display at every paint; the
// toolkit paints the view several times in one layout pass, so the picture is sent once after each
// change and each paint copies it within the display. Where the device contexts are not the
// drawing library's, a paint copies the back buffer as before.
class CDisplayCopy {
public:
    CDisplayCopy() = default;
    CDisplayCopy(const CDisplayCopy&) = delete;
    CDisplayCopy& operator=(const CDisplayCopy&) = delete;
    ~CDisplayCopy();

    // Paints the top left `width` x `height` of `source` (the back buffer) on `target`. `changed`:
    // the back buffer changed since the last paint.
    void Paint(wxDC& target, wxDC& source, int width, int height, bool changed);
    // Whether the last paint went through the copy in the display.
    bool WasLastPaintFromCopy() const { return lastFromCopy; }

private:
    void Release();

    cairo_surface_t* copy = nullptr;
    int copyWidth = 0;
    int copyHeight = 0;
    bool lastFromCopy = false;
};
