/*
 * Keeps a cairo surface made similar to the window's, so the back buffer is uploaded to it only
 * after a change and each paint copies within the display. The copy is remade at the size asked
 * for when a larger area or another cairo device is needed. Without cairo contexts on both device
 * contexts, with a non-positive size, or when the surface cannot be created, a paint blits the
 * back buffer directly and the paint counts as not from the copy.
 */
#include "view/DisplayCopy.h"

#include <cairo.h>

#include <wx/graphics.h>

namespace {

cairo_t* CairoOf(const wxDC& dc) {
    wxGraphicsContext* context = dc.GetGraphicsContext();
    return context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
}

// Replaces the top left `width` x `height` of what `onto` draws on with the same pixels of `from`.
void CopyPixels(cairo_t* onto, cairo_surface_t* from, int width, int height) {
    // SOURCE replaces the destination pixels, so nothing of the old picture shows through and
    // nothing is blended.
    cairo_set_operator(onto, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(onto, from, 0, 0);
    cairo_rectangle(onto, 0, 0, width, height);
    cairo_fill(onto);
}

} // namespace

CDisplayCopy::~CDisplayCopy() {
    Release();
}

void CDisplayCopy::Release() {
    if (copy)
        cairo_surface_destroy(copy);
    copy = nullptr;
    copyWidth = copyHeight = 0;
}

void CDisplayCopy::Paint(wxDC& target, wxDC& source, int width, int height, bool changed) {
    lastFromCopy = false;
    cairo_t* onWindow = CairoOf(target);
    cairo_t* onBuffer = CairoOf(source);
    if (!onWindow || !onBuffer || width <= 0 || height <= 0) {
        target.Blit(0, 0, width, height, &source, 0, 0);
        return;
    }
    cairo_surface_t* window = cairo_get_target(onWindow);
    // A copy made for another display (or too small) is made again.
    if (copy && (copyWidth < width || copyHeight < height ||
                 cairo_surface_get_device(copy) != cairo_surface_get_device(window)))
        Release();
    if (!copy) {
        // The copy holds colour only, with no alpha channel.
        copy = cairo_surface_create_similar(window, CAIRO_CONTENT_COLOR, width, height);
        if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
            Release();
            target.Blit(0, 0, width, height, &source, 0, 0);
            return;
        }
        copyWidth = width;
        copyHeight = height;
        // A fresh copy holds no picture yet, so it is filled whatever the caller passed.
        changed = true;
    }
    if (changed) {
        cairo_surface_t* buffer = cairo_get_target(onBuffer);
        // Flushing makes drawing still pending on the back buffer reach its surface before the
        // surface is read.
        cairo_surface_flush(buffer);
        cairo_t* upload = cairo_create(copy);
        CopyPixels(upload, buffer, width, height);
        cairo_destroy(upload);
    }
    // Saving and restoring keeps the operator, source and path set by CopyPixels out of later
    // drawing through the window's context.
    cairo_save(onWindow);
    CopyPixels(onWindow, copy, width, height);
    cairo_restore(onWindow);
    lastFromCopy = true;
}
