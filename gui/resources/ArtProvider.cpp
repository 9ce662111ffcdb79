#include "resources/ArtProvider.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include <wx/icon.h>
#include <wx/image.h>

#include "app/AppCommandIds.h"
#include "app/WebLinks.h"
#include "document/CommandIds.h"
#include "resources/EmbeddedFiles.h"
#include "view/Tool.h"
#include "view/ViewCommands.h"

namespace {

// The picture of every command that has one, named by its file under resources/icons. Ids that
// share a meaning share a picture (a filter family, the two copy-to-clipboard commands).
struct CommandPicture {
    unsigned id;
    const char* file;
};

// Ids without a named constant elsewhere: the toolbars' "Save As", the window list's "New
// Window", and the Bulgarian entry of the language pictures (the picture list numbers it 40026
// while the menu entry is 40027).
constexpr unsigned kFileSaveAs = 57604;
constexpr unsigned kWindowNew = 57648;
constexpr unsigned kLanguageBulgarianPicture = 40026;

const CommandPicture kCommandPictures[] = {
    // File
    {ID_FILE_OPEN, "open"},
    {ID_OPEN_DICOMDIR, "open-dicomdir"},
    {ID_SCAN_FOLDER, "scan-folder"},
    {ID_FILE_SAVE, "save"},
    {kFileSaveAs, "save-as"},
    {ID_EXPORT_PICTURE, "export-picture"},
    {ID_EXPORT_VIDEO, "export-video"},
    {ID_EXPORT_CLIPBOARD, "copy-to-clipboard"},
    {ID_FILE_PRINT, "print"},
    {ID_FILE_PRINT_PREVIEW, "print-preview"},
    {ID_FILE_PRINT_SETUP, "print-setup"},
    {ID_APP_EXIT, "exit"},
    // Edit
    {ID_EDIT_CUT, "cut"},
    {ID_EDIT_COPY, "copy"},
    {ID_EDIT_PASTE, "paste"},
    {ID_COPY_IMAGE, "copy-to-clipboard"},
    // View
    {ID_TOOL_PAN, "pan"},
    {ID_TOOL_ZOOM, "zoom"},
    {ID_VIEW_ACTUAL_SIZE, "actual-size"},
    {ID_VIEW_FIT, "fit"},
    {ID_VIEW_CUSTOM_ZOOM, "zoom"},
    {ID_FULL_SCREEN, "full-screen"},
    {ID_VIEW_OVERLAY, "overlay"},
    {ID_TOOL_FRAME, "frame-tool"},
    {ID_PREVIOUS_PLANE, "previous-plane"},
    {ID_NEXT_PLANE, "next-plane"},
    {ID_NEXT_IMAGE, "next-image"},
    {ID_PREVIOUS_IMAGE, "previous-image"},
    {ID_DICOM_TAGS, "tags"},
    // Animation
    {ID_ANIM_PLAY, "play"},
    {ID_ANIM_PAUSE, "pause"},
    {ID_ANIM_STOP, "stop"},
    {ID_ANIM_REVERSE, "reverse-play"},
    {ID_ANIM_OPTIONS, "options"},
    // Measure and annotate
    {ID_TOOL_SELECT, "select"},
    {ID_MEASURE_DISTANCE, "distance"},
    {ID_MEASURE_RECTANGLE, "rectangle"},
    {ID_MEASURE_ELLIPSE, "ellipse"},
    {ID_MEASURE_ANGLE, "angle"},
    {ID_TOOL_CALIBRATION, "calibration"},
    {ID_SHOW_ANNOTATIONS, "show-annotations"},
    {ID_DELETE_ALL_ANNOTATIONS, "delete-annotations"},
    {ID_DELETE_SELECTED, "delete-selected"},
    {ID_OPTIONS_MEASURE, "options"},
    // Image
    {ID_IMAGE_SIZE, "image-size"},
    {ID_FLIP_HORIZONTAL, "flip-horizontal"},
    {ID_FLIP_VERTICAL, "flip-vertical"},
    {ID_ROTATE_LEFT, "rotate-left"},
    {ID_ROTATE_RIGHT, "rotate-right"},
    {ID_RESTORE_ORIENTATION, "restore-orientation"},
    // Windowing
    {ID_TOOL_WINDOW_LEVEL, "window-level"},
    {ID_WINDOW_DEFAULT, "default-window"},
    {ID_WINDOW_AUTO, "auto-window"},
    {ID_INVERSE, "inverse"},
    {ID_WINDOW_EDIT, "edit-window"},
    {ID_SAVE_PRESET, "save-preset"},
    // Filters, one picture per family
    {ID_AVERAGE, "blur"},
    {ID_BLUR, "blur"},
    {ID_BLUR_MORE, "blur"},
    {ID_MOTION_BLUR, "blur"},
    {ID_GAUSSIAN_BLUR, "blur"},
    {ID_MORPH_EDGE, "edge"},
    {ID_EDGE_SOBEL, "edge"},
    {ID_CANNY, "edge"},
    {ID_LAPLACIAN, "edge"},
    {ID_SHARPEN, "sharpen"},
    {ID_UNSHARP_MASK, "sharpen"},
    {ID_DILATION, "morphology"},
    {ID_EROSION, "morphology"},
    {ID_OPENING, "morphology"},
    {ID_CLOSING, "morphology"},
    // Tools
    {ID_PREFERENCES, "preferences"},
    // Window
    {kWindowNew, "new-window"},
    {ID_WINDOW_CASCADE, "cascade"},
    {ID_WINDOW_TILE_HORIZONTAL, "tile-horizontal"},
    {ID_WINDOW_TILE_VERTICAL, "tile-vertical"},
    // Help
    {ID_DEFAULT_HELP, "help"},
    {ID_HELP_INDEX, "help"},
    {ID_HELP_CONTEXT, "help"},
    {ID_HELP_WEBSITE, "website"},
    {ID_HELP_FEEDBACK, "feedback"},
    {ID_HELP_HISTORY, "version-history"},
    {ID_CHECK_UPDATES, "update"},
    {ID_APP_ABOUT, "about"},
    {ID_LANGUAGE_ENGLISH, "language-english"},
    {ID_LANGUAGE_GERMAN, "language-german"},
    {ID_LANGUAGE_BULGARIAN, "language-bulgarian"},
    {kLanguageBulgarianPicture, "language-bulgarian"},
    {ID_LANGUAGE_FRENCH, "language-french"},
    // Browser pane
    {ID_SORT_ASCENDING, "sort-ascending"},
    {ID_SORT_DESCENDING, "sort-descending"},
};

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

const CursorPicture* FindCursorPicture(CursorId id) {
    for (const CursorPicture& picture : kCursorPictures)
        if (picture.id == id)
            return &picture;
    return nullptr;
}

} // namespace

wxPoint GetCursorHotSpot(CursorId id) {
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
    if (at == std::string::npos || std::sscanf(text.c_str() + at + key.size(), "%d %d", &x, &y) != 2 ||
        x < 0 || y < 0 || x >= kCursorSize || y >= kCursorSize)
        return centre;
    return wxPoint(x, y);
}

wxBitmapBundle GetCommandBitmap(unsigned commandId) {
    for (const CommandPicture& picture : kCommandPictures)
        if (picture.id == commandId)
            return CachedSvg(std::string("icons/") + picture.file + ".svg", wxSize(24, 24));
    return wxBitmapBundle();
}

wxBitmapBundle GetBrowserTreeBitmap(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kTreePictures)))
        return wxBitmapBundle();
    return CachedSvg(std::string("icons/") + kTreePictures[index] + ".svg", wxSize(16, 16));
}

wxCursor GetToolCursor(CursorId id) {
    static auto& cache = *new std::map<int, wxCursor>;
    if (auto it = cache.find(id); it != cache.end())
        return it->second;
    if (const CursorPicture* picture = FindCursorPicture(id)) {
        const wxSize size(kCursorSize, kCursorSize);
        wxBitmapBundle bundle = LoadSvg(std::string("cursors/") + picture->file + ".svg", size);
        if (!bundle.IsOk())
            return wxNullCursor;
        wxImage image = bundle.GetBitmap(size).ConvertToImage();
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
    return bundle.IsOk() ? bundle.GetBitmap(size) : wxBitmap(size);
}

wxIconBundle GetApplicationIcons() {
    wxIconBundle icons;
    wxBitmapBundle bundle = LoadSvg("icons/app.svg", wxSize(32, 32));
    if (!bundle.IsOk())
        return icons;
    for (int side : {16, 32, 48, 256}) {
        wxIcon icon;
        icon.CopyFromBitmap(bundle.GetBitmap(wxSize(side, side)));
        icons.AddIcon(icon);
    }
    return icons;
}
