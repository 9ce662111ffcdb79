#include "app/CommandCatalogue.h"

#include <map>
#include <utility>

#include <wx/defs.h>

namespace {

// One entry, built by chaining: Command(ID_FILE_OPEN, L"&Open...\tCtrl+O").Keys({Ctrl('O')}).Icon("open").
class Command {
public:
    Command(unsigned id, const wchar_t* menuText) {
        info.id = id;
        info.menuText = menuText;
    }
    Command& Tip(const wchar_t* toolTip) {
        info.toolTip = toolTip;
        return *this;
    }
    Command& Status(const wchar_t* statusText) {
        info.statusText = statusText;
        return *this;
    }
    Command& Keys(std::vector<CKeyBinding> keys) {
        info.keys = std::move(keys);
        return *this;
    }
    Command& Icon(const char* icon) {
        info.icon = icon;
        return *this;
    }
    Command& Check() {
        info.checkable = true;
        return *this;
    }
    operator CCommandInfo() const { return info; }

private:
    CCommandInfo info;
};

CKeyBinding Plain(int key) {
    return {key, ACCEL_MOD_NONE};
}
CKeyBinding Ctrl(int key) {
    return {key, ACCEL_MOD_CTRL};
}
CKeyBinding Shift(int key) {
    return {key, ACCEL_MOD_SHIFT};
}
CKeyBinding Alt(int key) {
    return {key, ACCEL_MOD_ALT};
}

unsigned Look(unsigned n) {
    return ID_LOOK_FIRST + n;
}

std::vector<CCommandInfo> BuildCatalogue() {
    return {
        // File
        Command(ID_FILE_NEW, L"").Keys({Ctrl('N')}),
        Command(ID_FILE_OPEN, L"&Open...\tCtrl+O").Keys({Ctrl('O')}).Icon("open"),
        Command(ID_OPEN_DICOMDIR, L"Open DICOMDI&R...").Icon("open-dicomdir"),
        Command(ID_OPEN_ZIP, L"Open ZIP file..."),
        Command(ID_SCAN_FOLDER, L"Scan for &DICOM files...").Icon("scan-folder"),
        Command(ID_QUERY_RETRIEVE, L"&Query/Retrieve..."),
        Command(ID_FILE_CLOSE, L"&Close"),
        Command(ID_FILE_SAVE, L"&Save\tCtrl+S").Keys({Ctrl('S')}).Icon("save"),
        Command(ID_SAVE_DICOMDIR, L"Save DICOM directory"),
        Command(ID_FILE_SAVE_AS, L"Save &As...").Icon("save-as"),
        Command(ID_EXPORT_PICTURE, L"To a &picture file...").Icon("export-picture"),
        Command(ID_EXPORT_VIDEO, L"To a &video file...").Icon("export-video"),
        Command(ID_EXPORT_CLIPBOARD, L"To &clipboard").Icon("copy-to-clipboard"),
        Command(ID_FILE_PRINT, L"&Print...\tCtrl+P").Keys({Ctrl('P')}).Icon("print"),
        Command(ID_FILE_PRINT_DIRECT, L""),
        Command(ID_FILE_PRINT_PREVIEW, L"Print Pre&view").Icon("print-preview"),
        Command(ID_FILE_PRINT_SETUP, L"Print Se&tup...").Icon("print-setup"),
        Command(ID_FILE_MRU_FIRST, L"Recent File"),
        Command(ID_APP_EXIT, L"E&xit").Icon("exit"),
        // Edit
        Command(ID_EDIT_CUT, L"Cu&t\tCtrl+X").Keys({Ctrl('X'), Shift(WXK_DELETE)}).Icon("cut"),
        Command(ID_EDIT_COPY, L"&Copy\tCtrl+C").Keys({Ctrl('C'), Ctrl(WXK_INSERT)}).Icon("copy"),
        Command(ID_EDIT_PASTE, L"&Paste\tCtrl+V").Keys({Ctrl('V'), Shift(WXK_INSERT)}).Icon("paste"),
        Command(ID_EDIT_UNDO, L"").Keys({Ctrl('Z'), Alt(WXK_BACK)}),
        Command(ID_COPY_IMAGE, L"Copy i&mage to clipboard").Icon("copy-to-clipboard"),
        // View
        Command(ID_VIEW_TOOLBARS, L"<placeholder>"),
        Command(ID_VIEW_STATUS_BAR, L"&Status Bar").Check(),
        Command(ID_VIEW_SERIES_THUMBNAILS, L"Series T&humbnails").Check(),
        Command(Look(0), L"Windows &2000").Check(),
        Command(Look(1), L"Office &XP").Check(),
        Command(Look(2), L"&Windows XP").Check(),
        Command(Look(3), L"Office 200&3").Check(),
        Command(Look(4), L"Visual Studio.NET 200&5").Check(),
        Command(Look(5), L"&Blue Style").Check(),
        Command(Look(6), L"B&lack Style").Check(),
        Command(Look(7), L"&Silver Style").Check(),
        Command(Look(8), L"&Aqua Style").Check(),
        Command(ID_FULL_SCREEN, L"&Full Screen").Icon("full-screen").Check(),
        Command(ID_VIEW_OVERLAY, L"&Overlay").Icon("overlay").Check(),
        Command(ID_TOOL_FRAME, L"Fra&me Tool").Icon("frame-tool").Check(),
        Command(ID_PREVIOUS_PLANE, L"P&revious Plane\tF2")
            .Keys({Plain(WXK_F2), Plain(WXK_LEFT)})
            .Icon("previous-plane"),
        Command(ID_NEXT_PLANE, L"Ne&xt Plane\tF3").Keys({Plain(WXK_F3), Plain(WXK_RIGHT)}).Icon("next-plane"),
        Command(ID_ANIM_PLAY, L"&Play").Icon("play").Check(),
        Command(ID_ANIM_STOP, L"&Stop").Icon("stop"),
        Command(ID_ANIM_PAUSE, L"Pa&use").Icon("pause").Check(),
        Command(ID_ANIM_REVERSE, L"&Reverse Play").Icon("reverse-play").Check(),
        Command(ID_ANIM_OPTIONS, L"&Option...").Tip(L"Animation options").Icon("options"),
        Command(ID_NEXT_IMAGE, L"&Next Image").Keys({Plain(WXK_DOWN)}).Icon("next-image"),
        Command(ID_PREVIOUS_IMAGE, L"&Previous Image").Keys({Plain(WXK_UP)}).Icon("previous-image"),
        Command(ID_TOOL_PAN, L"&Pan").Icon("pan").Check(),
        Command(ID_TOOL_ZOOM, L"&Zoom").Icon("zoom").Check(),
        Command(ID_VIEW_FIT, L"&Fit to Screen").Icon("fit").Check(),
        Command(ID_VIEW_ACTUAL_SIZE, L"&1:1 Resolution").Icon("actual-size").Check(),
        Command(ID_VIEW_CUSTOM_ZOOM, L"&Custom Zoom...").Icon("zoom"),
        Command(ID_VIEW_ZOOM_SLIDER, L""),
        Command(ID_DICOM_TAGS, L"&DICOM Tags...").Icon("tags"),
        // Viewport layouts
        Command(ID_LAYOUT_1X1, L"1 x 1").Check(),
        Command(ID_LAYOUT_1X2, L"1 x 2").Check(),
        Command(ID_LAYOUT_2X1, L"2 x 1").Check(),
        Command(ID_LAYOUT_2X2, L"2 x 2").Check(),
        Command(ID_LAYOUT_1X3, L"1 x 3").Check(),
        Command(ID_LAYOUT_3X3, L"3 x 3").Check(),
        Command(ID_LAYOUT_MENU, L"").Tip(L"Layout").Icon("layout"),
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
        Command(ID_REFERENCE_BOUNDS, L"&Reference Lines of First and Last Slices").Check(),
        Command(ID_MAXIMIZE_VIEWPORT, L"&Maximize Viewport\tF4").Keys({Plain(WXK_F4)}).Check(),
        // Image
        Command(ID_IMAGE_SIZE, L"Image &Size...").Icon("image-size"),
        Command(ID_FLIP_HORIZONTAL, L"Flip &Horizontal").Icon("flip-horizontal"),
        Command(ID_FLIP_VERTICAL, L"Flip &Vertical").Icon("flip-vertical"),
        Command(ID_ROTATE_LEFT, L"Rotate 90 &Left").Icon("rotate-left"),
        Command(ID_ROTATE_RIGHT, L"Rotate 90 &Right").Icon("rotate-right"),
        Command(ID_RESTORE_ORIENTATION, L"Restore &Orientation").Icon("restore-orientation"),
        Command(ID_RESET_CALIBRATION, L"Reset &Calibration")
            .Status(L"Measure this image and its series with their own pixel spacing again"),
        // Windowing
        Command(ID_TOOL_WINDOW_LEVEL, L"&Window/Level").Icon("window-level").Check(),
        Command(ID_WINDOW_DEFAULT, L"&Default value").Icon("default-window"),
        Command(ID_WINDOW_AUTO, L"&Auto Window/level").Icon("auto-window"),
        Command(ID_INVERSE, L"&Inverse").Icon("inverse").Check(),
        Command(ID_WINDOW_EDIT, L"&Edit...").Tip(L"Edit windowing").Icon("edit-window"),
        Command(ID_SAVE_PRESET, L"&Custom presets...").Tip(L"Custom presets").Icon("save-preset"),
        Command(ID_PRESET_COMBO, L"").Tip(L"Window/level presets"),
        Command(ID_CUSTOM_LEVEL_PLACEHOLDER, L"<<Custom Level>>"),
        // Filters, one picture per family
        Command(ID_AVERAGE, L"&Average").Icon("blur"),
        Command(ID_BLUR, L"&Blur").Icon("blur"),
        Command(ID_BLUR_MORE, L"Blur &More").Icon("blur"),
        Command(ID_MOTION_BLUR, L"M&otion Blur").Icon("blur"),
        Command(ID_GAUSSIAN_BLUR, L"&Gaussian Blur").Icon("blur"),
        Command(ID_MORPH_EDGE, L"&Edge").Icon("edge"),
        Command(ID_EDGE_SOBEL, L"Edge &Sobel").Icon("edge"),
        Command(ID_CANNY, L"&Canny").Icon("edge"),
        Command(ID_LAPLACIAN, L"&Laplacian of Gaussian").Icon("edge"),
        Command(ID_SHARPEN, L"&Sharpen").Icon("sharpen"),
        Command(ID_UNSHARP_MASK, L"&Unsharp mask").Icon("sharpen"),
        Command(ID_DILATION, L"&Dilation").Icon("morphology"),
        Command(ID_EROSION, L"&Erosion").Icon("morphology"),
        Command(ID_OPENING, L"&Opening").Icon("morphology"),
        Command(ID_CLOSING, L"&Closing").Icon("morphology"),
        // Measure and annotate
        Command(ID_TOOL_SELECT, L"&Select").Keys({Plain(WXK_ESCAPE)}).Icon("select").Check(),
        Command(ID_MEASURE_DISTANCE, L"Measure &Distance").Icon("distance").Check(),
        Command(ID_MEASURE_ANGLE, L"Measure &Angle").Icon("angle").Check(),
        Command(ID_MEASURE_ELLIPSE, L"Measure &Ellipse").Icon("ellipse").Check(),
        Command(ID_MEASURE_RECTANGLE, L"Measure &Rectangle").Icon("rectangle").Check(),
        Command(ID_MEASURE_FREE_HAND, L"Measure &Free Hand"),
        Command(ID_MEASURE_PIXEL, L"Measure &Pixel Intensity").Icon("pixel-probe").Check(),
        Command(ID_TOOL_CALIBRATION, L"&Calibration").Icon("calibration").Check(),
        Command(ID_ARROW, L"Arro&w"),
        Command(ID_TEXT, L"&Text"),
        Command(ID_SHOW_ANNOTATIONS, L"&Show meas. and annotations").Icon("show-annotations").Check(),
        Command(ID_DELETE_ALL_ANNOTATIONS, L"Delete all meas. and annotations").Icon("delete-annotations"),
        Command(ID_DELETE_SELECTED, L"Delete selected meas. and annotations")
            .Keys({Plain(WXK_DELETE)})
            .Icon("delete-selected"),
        Command(ID_OPTIONS_MEASURE, L"Options...").Icon("options"),
        // Tools
        Command(ID_CUSTOMIZE, L"&Customize..."),
        Command(ID_PREFERENCES, L"&Preferences...").Icon("preferences"),
        // Window
        Command(ID_WINDOW_NEW, L"").Icon("new-window"),
        Command(ID_WINDOW_CASCADE, L"&Cascade").Icon("cascade"),
        Command(ID_WINDOW_TILE_HORIZONTAL, L"Tile &Horizontally").Icon("tile-horizontal"),
        Command(ID_WINDOW_TILE_VERTICAL, L"Tile &Vertically").Icon("tile-vertical"),
        Command(ID_NEXT_PANE, L"").Keys({Plain(WXK_F6)}),
        Command(ID_PREVIOUS_PANE, L"").Keys({Shift(WXK_F6)}),
        // Help
        Command(ID_HELP, L"").Keys({Plain(WXK_F1)}),
        Command(ID_DEFAULT_HELP, L"").Tip(L"Help").Icon("help"),
        Command(ID_HELP_INDEX, L"&Help Topics").Icon("help"),
        Command(ID_HELP_CONTEXT, L"&Context help").Keys({Shift(WXK_F1)}).Icon("help"),
        Command(ID_LANGUAGE_ENGLISH, L"&English").Icon("language-english").Check(),
        Command(ID_LANGUAGE_GERMAN, L"&German").Icon("language-german"),
        Command(ID_LANGUAGE_BULGARIAN, L"&Bulgarian").Icon("language-bulgarian"),
        Command(ID_LANGUAGE_BULGARIAN_PICTURE, L"").Icon("language-bulgarian"),
        Command(ID_LANGUAGE_FRENCH, L"&French").Icon("language-french"),
        Command(ID_HELP_WEBSITE, L"Visit &Website...").Icon("website"),
        Command(ID_HELP_FEEDBACK, L"&Give Feedback...").Icon("feedback"),
        Command(ID_HELP_HISTORY, L"&Version History").Icon("version-history"),
        Command(ID_HELP_DONATE, L"&Donate"),
        Command(ID_CHECK_UPDATES, L"Check for &Updates...").Icon("update"),
        Command(ID_APP_ABOUT, L"&About Velmora...").Icon("about"),
        // Browser pane
        Command(ID_SORT_ASCENDING, L"").Icon("sort-ascending").Check(),
        Command(ID_SORT_DESCENDING, L"").Icon("sort-descending").Check(),
    };
}

} // namespace

const std::vector<CCommandInfo>& GetCommandCatalogue() {
    static const std::vector<CCommandInfo> catalogue = BuildCatalogue();
    return catalogue;
}

const CCommandInfo* FindCommand(unsigned id) {
    static const std::map<unsigned, const CCommandInfo*> byId = [] {
        std::map<unsigned, const CCommandInfo*> index;
        for (const CCommandInfo& info : GetCommandCatalogue())
            index.emplace(info.id, &info);
        return index;
    }();
    auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
}

bool IsCheckCommand(unsigned id) {
    const CCommandInfo* info = FindCommand(id);
    return info && info->checkable;
}

std::wstring GetCommandLabel(unsigned id) {
    const CCommandInfo* info = FindCommand(id);
    if (!info)
        return L"";
    if (!info->toolTip.empty())
        return info->toolTip;
    std::wstring label;
    for (wchar_t c : info->menuText.substr(0, info->menuText.find(L'\t')))
        if (c != L'&')
            label += c;
    if (label.size() >= 3 && label.compare(label.size() - 3, 3, L"...") == 0)
        label.erase(label.size() - 3);
    return label;
}

std::wstring GetKeyText(const CKeyBinding& key) {
    std::wstring text;
    if (key.modifiers & ACCEL_MOD_CTRL)
        text += L"Ctrl+";
    if (key.modifiers & ACCEL_MOD_ALT)
        text += L"Alt+";
    if (key.modifiers & ACCEL_MOD_SHIFT)
        text += L"Shift+";
    static const std::map<int, const wchar_t*> named = {
        {WXK_ESCAPE, L"Esc"}, {WXK_DELETE, L"Del"}, {WXK_INSERT, L"Ins"}, {WXK_BACK, L"Backspace"},
        {WXK_UP, L"Up"},      {WXK_DOWN, L"Down"},  {WXK_LEFT, L"Left"},  {WXK_RIGHT, L"Right"},
    };
    if (key.key >= WXK_F1 && key.key <= WXK_F24)
        return text + L"F" + std::to_wstring(key.key - WXK_F1 + 1);
    if (auto found = named.find(key.key); found != named.end())
        return text + found->second;
    return text + static_cast<wchar_t>(key.key);
}

std::wstring GetMenuTextKey(const std::wstring& menuText) {
    const size_t tab = menuText.find(L'\t');
    return tab == std::wstring::npos ? std::wstring() : menuText.substr(tab + 1);
}
