/*
 * Holds the one table of the main frame's commands and the lookups built on it. BuildCatalogue
 * lists each command as a chain of Command setters, each converted to a CCommandInfo carrying id,
 * menu text, status text, tool tip, key bindings, icon name and a checkable flag.
 * GetCommandCatalogue builds that vector once and keeps it; FindCommand indexes it by id in a map
 * of pointers into the same vector, and IsCheckCommand and GetCommandLabel read entries through
 * it. GetKeyText and GetMenuTextKey turn a binding or a menu text into the shortcut string shown
 * to the user.
 */
#include "app/CommandCatalogue.h"

#include <map>
#include <utility>

#include <wx/defs.h>

namespace {

// One entry, built by chaining: Command(ID_FILE_OPEN, L"&Open...\tCtrl+O").Keys({Ctrl('O')}).Icon("open").
class Command {
public:
    // Only the id and menu text are set here; every other field keeps the CCommandInfo default
    // until a chained setter writes it. The menu text may be empty, as for ID_FILE_NEW or
    // ID_EDIT_UNDO, which still bind keys; GetCommandLabel then gives an empty label unless a tool
    // tip is set. A tab in the text separates the label from the shown shortcut hint.
    Command(unsigned id, const wchar_t* menuText) {
        info.id = id;
        info.menuText = menuText;
    }
    // GetCommandLabel prefers the tool tip over the menu text, so setting one replaces the derived
    // label: ID_ANIM_OPTIONS reads as Animation options rather than Option.
    Command& Tip(const wchar_t* toolTip) {
        info.toolTip = toolTip;
        return *this;
    }
    // Text for the status bar, stored as given; none of the helpers in this file read it.
    Command& Status(const wchar_t* statusText) {
        info.statusText = statusText;
        return *this;
    }
    // Replaces any bindings set earlier rather than adding to them. The vector is taken by value
    // and moved in, so a braced list such as {Ctrl('X'), Shift(WXK_DELETE)} is built straight into
    // the entry. Order is kept: GetAccelerators emits one table entry per key in this order, so a
    // command's earlier key also comes first in the accelerator table.
    Command& Keys(std::vector<CKeyBinding> keys) {
        info.keys = std::move(keys);
        return *this;
    }
    // A picture name, stored as narrow text; names need not be unique, and the blur, edge, sharpen
    // and morphology filters each share one name per family.
    Command& Icon(const char* icon) {
        info.icon = icon;
        return *this;
    }
    // Sets the flag IsCheckCommand reports; no setter clears it, so a command is checkable exactly
    // when Check() appears in its chain.
    Command& Check() {
        info.checkable = true;
        return *this;
    }
    // Implicit, so a braced list of Command builders can initialise the std::vector<CCommandInfo>
    // that BuildCatalogue returns; being const and returning by value, it hands out a copy and
    // leaves the builder unchanged.
    operator CCommandInfo() const { return info; }

private:
    // The entry being assembled; each setter writes one field and returns *this so the next call
    // chains on the same object.
    CCommandInfo info;
};

// Binding shorthands: each pairs a key code with exactly one modifier flag, or with none for
// Plain, and no helper here joins flags, so a two-modifier shortcut would have to be written as a
// braced CKeyBinding. Letters are passed upper-case, the form FindAccelerator folds key presses
// to; Plain(WXK_LEFT) and the other arrows also match keypad arrows after that folding.
CKeyBinding Plain(int key) {
    return {key, ACCEL_MOD_NONE};
}
// Ctrl('O') is the binding behind Open; GetKeyText prints it as Ctrl+O.
CKeyBinding Ctrl(int key) {
    return {key, ACCEL_MOD_CTRL};
}
// Shift(WXK_F6) binds ID_PREVIOUS_PANE and prints as Shift+F6.
CKeyBinding Shift(int key) {
    return {key, ACCEL_MOD_SHIFT};
}
// Alt(WXK_BACK) is the second undo key and prints as Alt+Backspace.
CKeyBinding Alt(int key) {
    return {key, ACCEL_MOD_ALT};
}

// The look-and-feel commands use ids counted from ID_LOOK_FIRST; the catalogue uses Look(0) to
// Look(8), so the nine ids from ID_LOOK_FIRST onwards belong to them. If another command took one
// of those ids, FindCommand would keep whichever entry comes first in the catalogue.
unsigned Look(unsigned n) {
    return ID_LOOK_FIRST + n;
}

// The returned order is the catalogue's order, which the accelerator table follows: when two
// entries bind the same key with the same modifiers, FindAccelerator returns the earlier one, and
// when two share an id, FindCommand keeps the earlier one. In menu texts & marks the mnemonic and
// a tab starts the shortcut hint; that hint is only text, and only the Keys list makes a binding.
// ID_NEXT_PLANE, for instance, shows F3 in its menu but answers both F3 and the Right arrow.
std::vector<CCommandInfo> BuildCatalogue() {
    // Each Command temporary goes through the conversion operator into a CCommandInfo as the
    // vector is list-initialised; entries with no setter after the constructor, such as
    // ID_FILE_PRINT_DIRECT, keep every default.
    return {
        // File
        Command(ID_FILE_NEW, L"").Keys({Ctrl('N')}),
        Command(ID_FILE_OPEN, L"&Open...\tCtrl+O")
            .Status(L"Open an existing document")
            .Keys({Ctrl('O')})
            .Icon("open"),
        Command(ID_OPEN_DICOMDIR, L"Open DICOMDI&R...")
            .Status(L"Open a DICOMDIR index with all the images it lists")
            .Icon("open-dicomdir"),
        Command(ID_OPEN_ZIP, L"Open ZIP file...").Status(L"Open the DICOM files of a ZIP archive"),
        Command(ID_SCAN_FOLDER, L"Scan for &DICOM files...")
            .Status(L"Scan a folder and its subfolders for DICOM files")
            .Icon("scan-folder"),
        Command(ID_QUERY_RETRIEVE, L"&Query/Retrieve...")
            .Status(L"Search an image archive and retrieve studies from it"),
        Command(ID_FILE_CLOSE, L"&Close").Status(L"Close the active document"),
        Command(ID_FILE_SAVE, L"&Save\tCtrl+S")
            .Status(L"Save the current image as a DICOM file")
            .Keys({Ctrl('S')})
            .Icon("save"),
        Command(ID_SAVE_DICOMDIR, L"Save DICOM directory")
            .Status(L"Save the opened images with a DICOMDIR index"),
        Command(ID_FILE_SAVE_AS, L"Save &As...")
            .Status(L"Save the current image as a DICOM file with a new name")
            .Icon("save-as"),
        Command(ID_EXPORT_PICTURE, L"To a &picture file...")
            .Status(L"Export images to picture files")
            .Icon("export-picture"),
        Command(ID_EXPORT_VIDEO, L"To a &video file...")
            .Status(L"Export images or frames to a video file")
            .Icon("export-video"),
        Command(ID_EXPORT_CLIPBOARD, L"To &clipboard")
            .Status(L"Copy the current image to the clipboard")
            .Icon("copy-to-clipboard"),
        Command(ID_FILE_PRINT, L"&Print...\tCtrl+P")
            .Status(L"Print the active document")
            .Keys({Ctrl('P')})
            .Icon("print"),
        Command(ID_FILE_PRINT_DIRECT, L""),
        Command(ID_FILE_PRINT_PREVIEW, L"Print Pre&view")
            .Status(L"Display full pages as they will be printed")
            .Icon("print-preview"),
        Command(ID_FILE_PRINT_SETUP, L"Print Se&tup...")
            .Status(L"Change the printer and printing options")
            .Icon("print-setup"),
        Command(ID_FILE_MRU_FIRST, L"Recent File").Status(L"Open this document"),
        Command(ID_APP_EXIT, L"E&xit")
            .Status(L"Quit the application; prompts to save documents")
            .Icon("exit"),
        // Edit
        Command(ID_EDIT_CUT, L"Cu&t\tCtrl+X")
            .Status(L"Cut the selection and put it on the clipboard")
            .Keys({Ctrl('X'), Shift(WXK_DELETE)})
            .Icon("cut"),
        Command(ID_EDIT_COPY, L"&Copy\tCtrl+C")
            .Status(L"Copy the selection and put it on the clipboard")
            .Keys({Ctrl('C'), Ctrl(WXK_INSERT)})
            .Icon("copy"),
        Command(ID_EDIT_PASTE, L"&Paste\tCtrl+V")
            .Status(L"Insert the clipboard contents")
            .Keys({Ctrl('V'), Shift(WXK_INSERT)})
            .Icon("paste"),
        Command(ID_EDIT_UNDO, L"").Keys({Ctrl('Z'), Alt(WXK_BACK)}),
        Command(ID_COPY_IMAGE, L"Copy i&mage to clipboard")
            .Status(L"Copy the current image to the clipboard")
            .Icon("copy-to-clipboard"),
        // View
        Command(ID_VIEW_TOOLBARS, L"<placeholder>").Status(L"Show or hide the tool bars"),
        Command(ID_VIEW_STATUS_BAR, L"&Status Bar").Status(L"Show or hide the status bar").Check(),
        Command(ID_VIEW_SERIES_THUMBNAILS, L"Series T&humbnails")
            .Status(L"Show or hide the thumbnails of the series")
            .Check(),
        Command(Look(0), L"Windows &2000").Status(L"Activate the Windows 2000 look").Check(),
        Command(Look(1), L"Office &XP").Status(L"Activate the Office XP look").Check(),
        Command(Look(2), L"&Windows XP").Status(L"Activate the Windows XP look").Check(),
        Command(Look(3), L"Office 200&3").Status(L"Activate the Office 2003 look").Check(),
        Command(Look(4), L"Visual Studio.NET 200&5")
            .Status(L"Activate the Visual Studio .NET 2005 look")
            .Check(),
        Command(Look(5), L"&Blue Style").Status(L"Activate the blue look").Check(),
        Command(Look(6), L"B&lack Style").Status(L"Activate the black look").Check(),
        Command(Look(7), L"&Silver Style").Status(L"Activate the silver look").Check(),
        Command(Look(8), L"&Aqua Style").Status(L"Activate the aqua look").Check(),
        Command(ID_FULL_SCREEN, L"&Full Screen")
            .Status(L"Show the image on the whole screen")
            .Icon("full-screen")
            .Check(),
        Command(ID_VIEW_OVERLAY, L"&Overlay")
            .Status(L"Show or hide the text over the image")
            .Icon("overlay")
            .Check(),
        Command(ID_TOOL_FRAME, L"Fra&me Tool")
            .Status(L"Step through the frames by dragging the mouse")
            .Icon("frame-tool")
            .Check(),
        Command(ID_PREVIOUS_PLANE, L"P&revious Plane\tF2")
            .Status(L"Show the previous frame of the image")
            .Keys({Plain(WXK_F2), Plain(WXK_LEFT)})
            .Icon("previous-plane"),
        Command(ID_NEXT_PLANE, L"Ne&xt Plane\tF3")
            .Status(L"Show the next frame of the image")
            .Keys({Plain(WXK_F3), Plain(WXK_RIGHT)})
            .Icon("next-plane"),
        Command(ID_ANIM_PLAY, L"&Play")
            .Status(L"Play the images and frames as an animation")
            .Icon("play")
            .Check(),
        Command(ID_ANIM_STOP, L"&Stop").Status(L"Stop the animation").Icon("stop"),
        Command(ID_ANIM_PAUSE, L"Pa&use").Status(L"Pause or resume the animation").Icon("pause").Check(),
        Command(ID_ANIM_REVERSE, L"&Reverse Play")
            .Status(L"Play the animation backwards")
            .Icon("reverse-play")
            .Check(),
        Command(ID_ANIM_OPTIONS, L"&Option...")
            .Status(L"Change the options of the animation")
            .Tip(L"Animation options")
            .Icon("options"),
        Command(ID_NEXT_IMAGE, L"&Next Image")
            .Status(L"Show the next image")
            .Keys({Plain(WXK_DOWN)})
            .Icon("next-image"),
        Command(ID_PREVIOUS_IMAGE, L"&Previous Image")
            .Status(L"Show the previous image")
            .Keys({Plain(WXK_UP)})
            .Icon("previous-image"),
        Command(ID_TOOL_PAN, L"&Pan").Status(L"Move the image by dragging the mouse").Icon("pan").Check(),
        Command(ID_TOOL_ZOOM, L"&Zoom").Status(L"Zoom the image by dragging the mouse").Icon("zoom").Check(),
        Command(ID_VIEW_FIT, L"&Fit to Screen").Status(L"Fit the image to the window").Icon("fit").Check(),
        Command(ID_VIEW_ACTUAL_SIZE, L"&1:1 Resolution")
            .Status(L"Show the image at its actual size, one screen pixel per image pixel")
            .Icon("actual-size")
            .Check(),
        Command(ID_VIEW_CUSTOM_ZOOM, L"&Custom Zoom...")
            .Status(L"Zoom level. Click to open Zoom dialog box")
            .Icon("zoom"),
        Command(ID_VIEW_ZOOM_SLIDER, L"").Status(L"Zoom the image"),
        Command(ID_DICOM_TAGS, L"&DICOM Tags...")
            .Status(L"List the DICOM elements of the current image")
            .Icon("tags"),
        // Viewport layouts
        Command(ID_LAYOUT_1X1, L"1 x 1").Status(L"Show one viewport").Check(),
        Command(ID_LAYOUT_1X2, L"1 x 2").Status(L"Show two viewports side by side").Check(),
        Command(ID_LAYOUT_2X1, L"2 x 1").Status(L"Show two viewports one above the other").Check(),
        Command(ID_LAYOUT_2X2, L"2 x 2").Status(L"Show four viewports").Check(),
        Command(ID_LAYOUT_1X3, L"1 x 3").Status(L"Show three viewports side by side").Check(),
        Command(ID_LAYOUT_3X3, L"3 x 3").Status(L"Show nine viewports").Check(),
        Command(ID_LAYOUT_MENU, L"").Status(L"Choose the grid of viewports").Tip(L"Layout").Icon("layout"),
        Command(ID_SYNC_VIEWPORTS, L"S&ynchronize")
            .Status(L"Scroll the viewports of one frame of reference together")
            .Icon("sync")
            .Check(),
        Command(ID_LINK_SERIES, L"Link &Series")
            .Status(
                L"Scroll the visible parallel series together at the offsets they show now; again to unlink")
            .Check(),
        Command(ID_LINK_WINDOW, L"Link &Window")
            .Status(L"Window/level changes reach the visible viewports of the same modality")
            .Check(),
        Command(ID_REFERENCE_BOUNDS, L"&Reference Lines of First and Last Slices")
            .Status(L"Show where the first and last slices of the series cut the other viewports")
            .Check(),
        Command(ID_MAXIMIZE_VIEWPORT, L"&Maximize Viewport\tF4")
            .Status(L"Show the active viewport alone, or the grid again")
            .Keys({Plain(WXK_F4)})
            .Check(),
        // Image
        Command(ID_IMAGE_SIZE, L"Image &Size...")
            .Status(L"Change the size of the current image")
            .Icon("image-size"),
        Command(ID_FLIP_HORIZONTAL, L"Flip &Horizontal")
            .Status(L"Mirror the current image from left to right")
            .Icon("flip-horizontal"),
        Command(ID_FLIP_VERTICAL, L"Flip &Vertical")
            .Status(L"Mirror the current image from top to bottom")
            .Icon("flip-vertical"),
        Command(ID_ROTATE_LEFT, L"Rotate 90 &Left")
            .Status(L"Rotate the current image a quarter turn anticlockwise")
            .Icon("rotate-left"),
        Command(ID_ROTATE_RIGHT, L"Rotate 90 &Right")
            .Status(L"Rotate the current image a quarter turn clockwise")
            .Icon("rotate-right"),
        Command(ID_RESTORE_ORIENTATION, L"Restore &Orientation")
            .Status(L"Restore the current image as it was stored")
            .Icon("restore-orientation"),
        Command(ID_RESET_CALIBRATION, L"Reset &Calibration")
            .Status(L"Measure this image and its series with their own pixel spacing again"),
        // Windowing
        Command(ID_TOOL_WINDOW_LEVEL, L"&Window/Level")
            .Status(L"Change the window level and width by dragging the mouse")
            .Icon("window-level")
            .Check(),
        Command(ID_WINDOW_DEFAULT, L"&Default value")
            .Status(L"Apply the window stored in the file")
            .Icon("default-window"),
        Command(ID_WINDOW_AUTO, L"&Auto Window/level")
            .Status(L"Apply a window computed from the pixel values")
            .Icon("auto-window"),
        Command(ID_INVERSE, L"&Inverse").Status(L"Show the current image inverted").Icon("inverse").Check(),
        Command(ID_WINDOW_EDIT, L"&Edit...")
            .Status(L"Enter the window level and width")
            .Tip(L"Edit windowing")
            .Icon("edit-window"),
        Command(ID_SAVE_PRESET, L"&Custom presets...")
            .Status(L"Save the current window as a preset")
            .Tip(L"Custom presets")
            .Icon("save-preset"),
        Command(ID_PRESET_COMBO, L"").Status(L"Apply a window level preset").Tip(L"Window/level presets"),
        Command(ID_CUSTOM_LEVEL_PLACEHOLDER, L"<<Custom Level>>").Status(L"Apply a window level preset"),
        // Filters, one picture per family
        Command(ID_AVERAGE, L"&Average").Status(L"Apply average filter on current image").Icon("blur"),
        Command(ID_BLUR, L"&Blur").Status(L"Apply standard blur filter on current image").Icon("blur"),
        Command(ID_BLUR_MORE, L"Blur &More")
            .Status(L"Apply strong blur filter on current image")
            .Icon("blur"),
        Command(ID_MOTION_BLUR, L"M&otion Blur")
            .Status(L"Apply motion blur filter on current image")
            .Icon("blur"),
        Command(ID_GAUSSIAN_BLUR, L"&Gaussian Blur")
            .Status(L"Apply Gaussian blur filter on current image")
            .Icon("blur"),
        Command(ID_MORPH_EDGE, L"&Edge")
            .Status(L"Apply morphological gradient on current image")
            .Icon("edge"),
        Command(ID_EDGE_SOBEL, L"Edge &Sobel")
            .Status(L"Apply Sobel edge detection on current image")
            .Icon("edge"),
        Command(ID_CANNY, L"&Canny").Status(L"Apply Canny edge detection on current image").Icon("edge"),
        Command(ID_LAPLACIAN, L"&Laplacian of Gaussian")
            .Status(L"Apply Laplacian of Gaussian edge detection on current image")
            .Icon("edge"),
        Command(ID_SHARPEN, L"&Sharpen").Status(L"Apply sharpen filter on current image").Icon("sharpen"),
        Command(ID_UNSHARP_MASK, L"&Unsharp mask")
            .Status(L"Apply unsharp mask on current image")
            .Icon("sharpen"),
        Command(ID_DILATION, L"&Dilation")
            .Status(L"Apply morphological dilation on current image")
            .Icon("morphology"),
        Command(ID_EROSION, L"&Erosion")
            .Status(L"Apply morphological erosion on current image")
            .Icon("morphology"),
        Command(ID_OPENING, L"&Opening")
            .Status(L"Apply morphological opening on current image")
            .Icon("morphology"),
        Command(ID_CLOSING, L"&Closing")
            .Status(L"Apply morphological closing on current image")
            .Icon("morphology"),
        // Measure and annotate
        Command(ID_TOOL_SELECT, L"&Select")
            .Status(L"Select, move and resize measurements")
            .Keys({Plain(WXK_ESCAPE)})
            .Icon("select")
            .Check(),
        Command(ID_MEASURE_DISTANCE, L"Measure &Distance")
            .Status(L"Measure a distance")
            .Icon("distance")
            .Check(),
        Command(ID_MEASURE_ANGLE, L"Measure &Angle").Status(L"Measure an angle").Icon("angle").Check(),
        Command(ID_MEASURE_ELLIPSE, L"Measure &Ellipse")
            .Status(L"Measure the perimeter and area of an ellipse")
            .Icon("ellipse")
            .Check(),
        Command(ID_MEASURE_RECTANGLE, L"Measure &Rectangle")
            .Status(L"Measure the perimeter and area of a rectangle")
            .Icon("rectangle")
            .Check(),
        Command(ID_MEASURE_FREE_HAND, L"Measure &Free Hand").Status(L"Measure along a free-hand line"),
        Command(ID_MEASURE_PIXEL, L"Measure &Pixel Intensity")
            .Status(L"Show the value of the pixel under the mouse")
            .Icon("pixel-probe")
            .Check(),
        Command(ID_TOOL_CALIBRATION, L"&Calibration")
            .Status(L"Calibrate the measurements with a line of known length")
            .Icon("calibration")
            .Check(),
        Command(ID_ARROW, L"Arro&w").Status(L"Draw an arrow"),
        Command(ID_TEXT, L"&Text").Status(L"Write a text on the image"),
        Command(ID_SHOW_ANNOTATIONS, L"&Show meas. and annotations")
            .Status(L"Show or hide the measurements and annotations")
            .Icon("show-annotations")
            .Check(),
        Command(ID_DELETE_ALL_ANNOTATIONS, L"Delete all meas. and annotations")
            .Status(L"Delete every measurement and annotation of the current image")
            .Icon("delete-annotations"),
        Command(ID_DELETE_SELECTED, L"Delete selected meas. and annotations")
            .Status(L"Delete the selected measurements and annotations")
            .Keys({Plain(WXK_DELETE)})
            .Icon("delete-selected"),
        Command(ID_OPTIONS_MEASURE, L"Options...")
            .Status(L"Change the colours of the measurements")
            .Icon("options"),
        // Tools
        Command(ID_CUSTOMIZE, L"&Customize...").Status(L"Customize the tool bars"),
        Command(ID_PREFERENCES, L"&Preferences...").Status(L"Change the preferences").Icon("preferences"),
        // Window
        Command(ID_WINDOW_NEW, L"").Icon("new-window"),
        Command(ID_WINDOW_CASCADE, L"&Cascade")
            .Status(L"Arrange the documents in one set of tabs")
            .Icon("cascade"),
        Command(ID_WINDOW_TILE_HORIZONTAL, L"Tile &Horizontally")
            .Status(L"Arrange the documents one above the other")
            .Icon("tile-horizontal"),
        Command(ID_WINDOW_TILE_VERTICAL, L"Tile &Vertically")
            .Status(L"Arrange the documents side by side")
            .Icon("tile-vertical"),
        Command(ID_WINDOW_MANAGER, L"&Windows...").Status(L"Manage the open documents"),
        Command(ID_NEXT_PANE, L"").Keys({Plain(WXK_F6)}),
        Command(ID_PREVIOUS_PANE, L"").Keys({Shift(WXK_F6)}),
        // Help
        Command(ID_HELP, L"").Keys({Plain(WXK_F1)}),
        Command(ID_DEFAULT_HELP, L"").Status(L"Display help for the program").Tip(L"Help").Icon("help"),
        Command(ID_HELP_INDEX, L"&Help Topics").Status(L"Display the help topics").Icon("help"),
        Command(ID_HELP_CONTEXT, L"&Context help")
            .Status(L"Display help for buttons, menus and windows")
            .Keys({Shift(WXK_F1)})
            .Icon("help"),
        Command(ID_LANGUAGE_ENGLISH, L"&English")
            .Status(L"Show the program in English")
            .Icon("language-english")
            .Check(),
        Command(ID_LANGUAGE_GERMAN, L"&German").Status(L"Show the program in German").Icon("language-german"),
        Command(ID_LANGUAGE_BULGARIAN, L"&Bulgarian")
            .Status(L"Show the program in Bulgarian")
            .Icon("language-bulgarian"),
        Command(ID_LANGUAGE_BULGARIAN_PICTURE, L"").Icon("language-bulgarian"),
        Command(ID_LANGUAGE_FRENCH, L"&French").Status(L"Show the program in French").Icon("language-french"),
        Command(ID_HELP_WEBSITE, L"Visit &Website...")
            .Status(L"Visit the website of the program")
            .Icon("website"),
        Command(ID_HELP_FEEDBACK, L"&Give Feedback...")
            .Status(L"Send your remarks about the program")
            .Icon("feedback"),
        Command(ID_HELP_HISTORY, L"&Version History")
            .Status(L"Read the history of the versions")
            .Icon("version-history"),
        Command(ID_HELP_DONATE, L"&Donate").Status(L"Support the development of the program"),
        Command(ID_CHECK_UPDATES, L"Check for &Updates...")
            .Status(L"Check whether a newer version is available")
            .Icon("update"),
        Command(ID_APP_ABOUT, L"&About Velmora...")
            .Status(L"Display program information, version number and copyright")
            .Icon("about"),
        // Browser pane
        Command(ID_SORT_ASCENDING, L"")
            .Status(L"Sort the tree in ascending order")
            .Icon("sort-ascending")
            .Check(),
        Command(ID_SORT_DESCENDING, L"")
            .Status(L"Sort the tree in descending order")
            .Icon("sort-descending")
            .Check(),
    };
}

} // namespace

// Built by BuildCatalogue on the first call and never modified afterwards. Because the vector is
// neither resized nor replaced, the element addresses FindCommand keeps in its map stay valid for
// the rest of the program, and callers such as GetAccelerators can iterate the returned reference
// directly.
const std::vector<CCommandInfo>& GetCommandCatalogue() {
    static const std::vector<CCommandInfo> catalogue = BuildCatalogue();
    return catalogue;
}

const CCommandInfo* FindCommand(unsigned id) {
    // Built on the first lookup from the finished catalogue, which is itself built first if
    // needed. emplace does nothing when the id is already present, so with a repeated id the
    // earliest entry wins and later ones can only be reached by walking GetCommandCatalogue.
    static const std::map<unsigned, const CCommandInfo*> byId = [] {
        std::map<unsigned, const CCommandInfo*> index;
        for (const CCommandInfo& info : GetCommandCatalogue())
            index.emplace(info.id, &info);
        return index;
    }();
    // An id that no entry uses gives nullptr, which every caller in this file checks before
    // reading the entry.
    auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
}

// False both for ids that are not in the catalogue and for entries built without Check().
bool IsCheckCommand(unsigned id) {
    const CCommandInfo* info = FindCommand(id);
    return info && info->checkable;
}

// The short name of a command for tool bars and tips. A set tool tip is returned as is; otherwise
// the menu text is cut at its first tab, every & is dropped, and one trailing ellipsis is removed.
// Example: &Open...\tCtrl+O is cut to &Open..., filtered to Open..., and returned as Open. An
// unknown id gives an empty string, as does an entry with empty menu text and no tip.
std::wstring GetCommandLabel(unsigned id) {
    const CCommandInfo* info = FindCommand(id);
    if (!info)
        return L"";
    // A tip wins even over an empty menu text: ID_LAYOUT_MENU has no menu text and still reads as
    // Layout.
    if (!info->toolTip.empty())
        return info->toolTip;
    std::wstring label;
    // With no tab, find gives npos and substr(0, npos) keeps the whole text.
    for (wchar_t c : info->menuText.substr(0, info->menuText.find(L'\t')))
        if (c != L'&')
            label += c;
    // The size check comes first because label.size() - 3 would wrap around for a label shorter
    // than three characters; Image &Size... ends as Image Size, and a label of just ... becomes
    // empty.
    if (label.size() >= 3 && label.compare(label.size() - 3, 3, L"...") == 0)
        label.erase(label.size() - 3);
    return label;
}

// Display text of one binding: the modifiers always in the order Ctrl, Alt, Shift, each followed
// by +, then the key's name. Shift(WXK_DELETE) gives Shift+Del, Ctrl(WXK_INSERT) gives Ctrl+Ins
// and Plain(WXK_F4) gives F4. With every flag set the prefix would read Ctrl+Alt+Shift+.
std::wstring GetKeyText(const CKeyBinding& key) {
    std::wstring text;
    if (key.modifiers & ACCEL_MOD_CTRL)
        text += L"Ctrl+";
    if (key.modifiers & ACCEL_MOD_ALT)
        text += L"Alt+";
    if (key.modifiers & ACCEL_MOD_SHIFT)
        text += L"Shift+";
    // Names for the non-character keys the catalogue binds; the map is built on the first call and
    // shared by all later ones.
    static const std::map<int, const wchar_t*> named = {
        {WXK_ESCAPE, L"Esc"}, {WXK_DELETE, L"Del"}, {WXK_INSERT, L"Ins"}, {WXK_BACK, L"Backspace"},
        {WXK_UP, L"Up"},      {WXK_DOWN, L"Down"},  {WXK_LEFT, L"Left"},  {WXK_RIGHT, L"Right"},
    };
    // The function keys are counted from WXK_F1, which relies on wx numbering WXK_F1 to WXK_F24
    // consecutively: WXK_F6 gives F6 and WXK_F12 gives F12.
    if (key.key >= WXK_F1 && key.key <= WXK_F24)
        return text + L"F" + std::to_wstring(key.key - WXK_F1 + 1);
    if (auto found = named.find(key.key); found != named.end())
        return text + found->second;
    // Anything else is printed as the single character of its code, which suits letters and digits
    // bound by their character: Ctrl('S') gives Ctrl+S. A binding made with a lower-case letter
    // would print lower-case.
    return text + static_cast<wchar_t>(key.key);
}

// The shortcut hint of a menu text: everything after its first tab, or empty when there is no tab.
// &Save\tCtrl+S gives Ctrl+S, the same string GetKeyText makes from the entry's first key, but
// nothing here compares the two.
std::wstring GetMenuTextKey(const std::wstring& menuText) {
    const size_t tab = menuText.find(L'\t');
    // A text ending in a tab gives substr from its end, an empty string.
    return tab == std::wstring::npos ? std::wstring() : menuText.substr(tab + 1);
}
