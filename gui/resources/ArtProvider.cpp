/*
 * Serves the program's pictures and cursors from SVG files embedded in the executable, each found
 * through FindEmbeddedFile. Command and tree pictures are parsed once into a never-freed cache
 * keyed by file name. Cursors are rasterized at 32x32 with a hot spot read from the SVG's own
 * data-hotspot attribute, and kept in a second cache. A picture that cannot be found yields an
 * empty bundle, a null cursor or a blank bitmap.
 */
#include "resources/ArtProvider.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include <wx/icon.h>
#include <wx/image.h>

#include "app/CommandCatalogue.h"
#include "resources/EmbeddedFiles.h"

namespace {

// The browser tree's pictures, by index.
const char* const kTreePictures[] = {
    "tree-female-patient", "tree-male-patient", "tree-image",
    "tree-series",         "tree-study",        "tree-all-patients",
};

// Every cursor's picture; the picture states its hot spot (see GetCursorHotSpot).
struct CursorPicture {
    CursorId id;
    const char* file;
};

const CursorPicture kCursorPictures[] = {
    {CURSOR_HAND, "hand"},
    {CURSOR_GRAB, "grab"},
    {CURSOR_WINDOW_LEVEL, "window-level"},
    {CURSOR_ZOOM, "zoom"},
    {CURSOR_FRAME, "frame"},
    {CURSOR_MOVE, "move"},
    {CURSOR_SIZE_VERTICAL, "size-vertical"},
    {CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT, "size-topleft-bottomright"},
    {CURSOR_SIZE_HORIZONTAL, "size-horizontal"},
    {CURSOR_SIZE_TOPRIGHT_BOTTOMLEFT, "size-topright-bottomleft"},
    {CURSOR_ROTATE, "rotate"},
    {CURSOR_MOVE_POINT, "move-point"},
};

constexpr int kCursorSize = 32;

wxBitmapBundle LoadSvg(const std::string& name, const wxSize& defaultSize) {
    const EmbeddedFile* file = FindEmbeddedFile(name);
    if (!file)
        return wxBitmapBundle();
    return wxBitmapBundle::FromSVG(file->data, file->size, defaultSize);
}

// Parsing once per picture: the bundle keeps its rendered sizes, so later calls are cheap. The
// caches are never destroyed: their toolkit objects must not be released after the toolkit is.
wxBitmapBundle CachedSvg(const std::string& name, const wxSize& defaultSize) {
    static auto& cache = *new std::map<std::string, wxBitmapBundle>;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, LoadSvg(name, defaultSize)).first;
    return it->second;
}

// Linear scan of the twelve-entry table; null for an id it lacks, CURSOR_NONE among them.
const CursorPicture* FindCursorPicture(CursorId id) {
    for (const CursorPicture& picture : kCursorPictures)
        if (picture.id == id)
            return &picture;
    return nullptr;
}

} // namespace

wxPoint GetCursorHotSpot(CursorId id) {
    // The fallback for a missing picture or attribute: (16, 16) for the 32-pixel cursor.
    const wxPoint centre(kCursorSize / 2, kCursorSize / 2);
    const CursorPicture* picture = FindCursorPicture(id);
    const EmbeddedFile* file =
        picture ? FindEmbeddedFile(std::string("cursors/") + picture->file + ".svg") : nullptr;
    if (!file)
        return centre;
    // The root element carries data-hotspot="x y" in the 32x32 picture's units.
    const std::string text(reinterpret_cast<const char*>(file->data), file->size);
    const std::string key = "data-hotspot=\"";
    const std::size_t at = text.find(key);
    int x = 0;
    int y = 0;
    // Each failure falls back to the centre: no attribute, fewer than two integers, or a
    // coordinate outside 0..31, so a stated "32 4" gives (16, 16).
    if (at == std::string::npos || std::sscanf(text.c_str() + at + key.size(), "%d %d", &x, &y) != 2 ||
        x < 0 || y < 0 || x >= kCursorSize || y >= kCursorSize)
        return centre;
    return wxPoint(x, y);
}

wxBitmapBundle GetCommandBitmap(unsigned commandId) {
    const CCommandInfo* command = FindCommand(commandId);
    // A command without an icon name gets an empty bundle without touching the cache.
    if (!command || command->icon.empty())
        return wxBitmapBundle();
    return CachedSvg("icons/" + command->icon + ".svg", wxSize(24, 24));
}

wxBitmapBundle GetBrowserTreeBitmap(int index) {
    // Negative or too large indices give an empty bundle; the table's size bounds the valid ones.
    if (index < 0 || index >= static_cast<int>(std::size(kTreePictures)))
        return wxBitmapBundle();
    return CachedSvg(std::string("icons/") + kTreePictures[index] + ".svg", wxSize(16, 16));
}

wxCursor GetToolCursor(CursorId id) {
    static auto& cache = *new std::map<int, wxCursor>;
    // Only cursors that were built are stored, so a picture that fails to load is tried again on
    // every call.
    if (auto it = cache.find(id); it != cache.end())
        return it->second;
    if (const CursorPicture* picture = FindCursorPicture(id)) {
        const wxSize size(kCursorSize, kCursorSize);
        wxBitmapBundle bundle = LoadSvg(std::string("cursors/") + picture->file + ".svg", size);
        if (!bundle.IsOk())
            return wxNullCursor;
        wxImage image = bundle.GetBitmap(size).ConvertToImage();
        // The hot spot is read from the same file again and handed over as image options, which
        // the cursor takes when built from the image.
        const wxPoint hotSpot = GetCursorHotSpot(id);
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotSpot.x);
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotSpot.y);
        wxCursor cursor(image);
        cache[id] = cursor;
        return cursor;
    }
    return wxNullCursor;
}

wxBitmap GetSplashBitmap() {
    const wxSize size(480, 300);
    wxBitmapBundle bundle = LoadSvg("icons/splash.svg", size);
    // Without the picture a blank bitmap of the same 480x300 size is returned.
    return bundle.IsOk() ? bundle.GetBitmap(size) : wxBitmap(size);
}

wxIconBundle GetApplicationIcons() {
    wxIconBundle icons;
    wxBitmapBundle bundle = LoadSvg("icons/app.svg", wxSize(32, 32));
    if (!bundle.IsOk())
        return icons;
    // Each size is rendered from the one SVG rather than scaled from another bitmap.
    for (int side : {16, 32, 48, 256}) {
        wxIcon icon;
        icon.CopyFromBitmap(bundle.GetBitmap(wxSize(side, side)));
        icons.AddIcon(icon);
    }
    return icons;
}
