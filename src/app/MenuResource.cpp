#include "app/MenuResource.h"

#include <map>

#include "app/AppCommandIds.h"

namespace {

CMenuEntry Item(unsigned id, const wchar_t* text) {
    return CMenuEntry{id, text, {}};
}
CMenuEntry Separator() {
    return CMenuEntry{};
}
CMenuEntry Sub(const wchar_t* text, std::vector<CMenuEntry> items) {
    return CMenuEntry{0, text, std::move(items)};
}

CMenuEntry RecentFiles() {
    return Item(ID_FILE_MRU_FIRST, L"Recent File");
}

CMenuEntry LookMenu(const wchar_t* title) {
    return Sub(title, {Item(169, L"Windows &2000"), Item(170, L"Office &XP"), Item(171, L"&Windows XP"),
                       Item(172, L"Office 200&3"), Item(173, L"Visual Studio.NET 200&5"),
                       Sub(L"Office 200&7", {Item(174, L"&Blue Style"), Item(175, L"B&lack Style"),
                                             Item(176, L"&Silver Style"), Item(177, L"&Aqua Style")})});
}

std::vector<CMenuEntry> ViewBasics(const wchar_t* lookTitle) {
    return {Sub(L"&Toolbars and Docking Windows", {Item(ID_VIEW_TOOLBARS, L"<placeholder>")}),
            Item(ID_VIEW_STATUS_BAR, L"&Status Bar"), LookMenu(lookTitle)};
}

CMenuEntry HelpMenu() {
    return Sub(L"&Help",
               {Item(57667, L"&Help Topics"), Item(57669, L"&Context help"), Separator(),
                Sub(L"&Language", {Item(40025, L"&English"), Item(40028, L"&German"),
                                   Item(40027, L"&Bulgarian"), Item(40029, L"&French")}),
                Separator(), Item(40003, L"Visit &Website..."), Item(40002, L"&Give Feedback..."),
                Item(40034, L"&Version History"), Separator(), Item(40033, L"&Donate"), Separator(),
                Item(40004, L"Check for &Updates..."), Separator(), Item(57664, L"&About Velmora...")});
}

std::vector<CMenuEntry> OpenEntries() {
    return {Item(57601, L"&Open...\tCtrl+O"), Item(40038, L"Open DICOMDI&R..."),
            Item(40052, L"Open ZIP file..."), Item(32792, L"Scan for &DICOM files...")};
}

CMenuEntry FlipRotateMenu(const wchar_t* title) {
    return Sub(title, {Item(32774, L"Flip &Horinzontal"), Item(32775, L"Flip &Vertical"),
                       Item(32776, L"Rotate 90 &Left"), Item(32777, L"Rotate 90 &Right"), Separator(),
                       Item(32778, L"Restore &Orientation")});
}

CMenuEntry MeasureMenu(bool withOptions) {
    std::vector<CMenuEntry> items = {Item(32783, L"Measure &Distance"),
                                     Item(32784, L"Measure &Angle"),
                                     Item(32785, L"Measure &Ellipse"),
                                     Item(32780, L"Measure &Rectangle"),
                                     Item(32782, L"Measure &Free Hand"),
                                     Item(32786, L"Measure &Pixel Intensity"),
                                     Separator(),
                                     Item(40050, L"&Calibration"),
                                     Separator(),
                                     Item(32787, L"Arro&w"),
                                     Item(32781, L"&Text"),
                                     Separator(),
                                     Item(40045, L"&Show meas. and annotations"),
                                     Item(40043, L"Delete all meas.and annotations"),
                                     Item(40046, L"Delete sellected meas. and annotation")};
    if (withOptions)
        items.push_back(Item(40057, L"Options..."));
    return Sub(L"&Measure and annotate", std::move(items));
}

std::vector<CMenuEntry> FilterEntries() {
    return {Sub(L"&Blur", {Item(40008, L"&Average"), Item(32813, L"&Blur"), Item(40006, L"Blur &More"),
                           Item(40007, L"M&otion Blur"), Item(40009, L"&Gaussian Blur")}),
            Sub(L"&Edge", {Item(32816, L"&Edge"), Item(40016, L"Edge &Sobel"), Item(40011, L"&Canny"),
                           Item(40017, L"&Laplacian of Gaussian")}),
            Sub(L"&Sharpness", {Item(32814, L"&Sharpen"), Item(40010, L"&Unsharp mask")}),
            Sub(L"&Morphological", {Item(40012, L"&Dilation"), Item(40015, L"&Erosion"),
                                    Item(40013, L"&Opening"), Item(40014, L"&Closing")})};
}

CMenuEntry MainMenuWithoutDocument() {
    std::vector<CMenuEntry> file = OpenEntries();
    file.insert(file.end(), {Separator(), Item(57606, L"P&rint Setup..."), Separator(), RecentFiles(),
                             Separator(), Item(57665, L"E&xit")});
    return Sub(L"128",
               {Sub(L"&File", file), Sub(L"&View", ViewBasics(L"&Application Look")),
                Sub(L"&Tools", {Item(165, L"&Customize..."), Item(32779, L"&Preferences...")}), HelpMenu()});
}

CMenuEntry MainMenuWithDocument() {
    std::vector<CMenuEntry> file = OpenEntries();
    file.insert(file.end(),
                {Item(57602, L"&Close"), Item(57603, L"&Save\tCtrl+S"), Item(32811, L"Save DICOM directory"),
                 Item(57604, L"Save &As..."), Separator(),
                 Sub(L"&Export", {Item(32790, L"To a &picture file..."), Item(32806, L"To a &video file..."),
                                  Item(32791, L"To &clipboard")}),
                 Separator(), Item(57607, L"&Print...\tCtrl+P"), Item(57609, L"Print Pre&view"),
                 Item(57606, L"Print Se&tup..."), Separator(), RecentFiles(), Separator(),
                 Item(57665, L"E&xit")});
    std::vector<CMenuEntry> view = ViewBasics(L"Application &Look");
    view.insert(view.end(),
                {Separator(), Item(32789, L"&Full Screen"), Item(32801, L"&Overlay"), Separator(),
                 Item(40023, L"Fra&me Tool"), Item(32807, L"P&revious Plane\tF2"),
                 Item(32808, L"Ne&xt Plane\tF3"),
                 Sub(L"&Animate", {Item(40021, L"&Play"), Item(40019, L"&Stop"), Item(40020, L"Pa&use"),
                                   Item(40022, L"&Reverse Play"), Item(32810, L"&Option...")}),
                 Separator(), Item(40036, L"&Next Image"), Item(40037, L"&Previous Image"), Separator(),
                 Sub(L"&Zoom", {Item(32793, L"&Pan"), Item(40001, L"&Zoom"), Item(32794, L"&Fit to Screen"),
                                Item(32795, L"&1:1 Resolution"), Item(32802, L"&Custom Zoom...")}),
                 Separator(), Item(40018, L"&DICOM Tags...")});
    return Sub(
        L"129",
        {Sub(L"&File", file),
         Sub(L"&Edit",
             {Item(57635, L"Cu&t\tCtrl+X"), Item(57634, L"&Copy\tCtrl+C"), Item(57637, L"&Paste\tCtrl+V"),
              Separator(), Item(40035, L"Copy i&mage to clipboard")}),
         Sub(L"&View", view),
         Sub(L"&Image", {Item(40005, L"Image &Size..."), FlipRotateMenu(L"&Flip and Rotate"),
                         Item(40060, L"Reset &Calibration"), Separator(),
                         Sub(L"&Windowing", {Item(32799, L"&Window/Level"), Item(32841, L"&Default value"),
                                             Item(32842, L"&Auto Window/level"), Item(32812, L"&Inverse"),
                                             Item(32800, L"&Edit..."), Item(32843, L"&Custom presets...")})}),
         Sub(L"Fi&lter", FilterEntries()),
         Sub(L"&Tools",
             {MeasureMenu(true), Separator(), Item(165, L"&Customize..."), Item(32779, L"&Preferences...")}),
         Sub(L"&Window", {Item(57650, L"&Cascade"), Item(57651, L"Tile &Horizontally"),
                          Item(57652, L"Tile &Vertically")}),
         HelpMenu()});
}

CMenuEntry ContextMenu() {
    return Sub(
        L"Context",
        {Item(32798, L"&Select"), Item(32793, L"&Pan"), Item(32799, L"&Window/Level"), Item(40001, L"&Zoom"),
         Separator(),
         Sub(L"Window/level &presets", {Item(ID_CUSTOM_LEVEL_PLACEHOLDER, L"<<Custom Level>>"), Separator(),
                                        Item(32842, L"&Auto Window/level"), Item(32841, L"&Default value"),
                                        Item(32843, L"&Save preset..."), Item(32800, L"&Edit...")}),
         FlipRotateMenu(L"Flip and &Rotate"), MeasureMenu(false), Sub(L"&Filter", FilterEntries()),
         Separator(), Item(32794, L"&Fit to Screen"), Item(32795, L"&1:1 Resolution")});
}

void CollectInto(const CMenuEntry& menu, std::vector<unsigned>& ids) {
    for (const auto& entry : menu.items) {
        if (entry.id != 0)
            ids.push_back(entry.id);
        CollectInto(entry, ids);
    }
}

} // namespace

const CMenuEntry& GetMenuResource(unsigned menuId) {
    static const std::map<unsigned, CMenuEntry> menus = {
        {128, MainMenuWithoutDocument()}, {129, MainMenuWithDocument()}, {141, ContextMenu()}};
    static const CMenuEntry empty;
    auto found = menus.find(menuId);
    return found == menus.end() ? empty : found->second;
}

const CMenuEntry* FindMenuEntry(const CMenuEntry& menu, unsigned id) {
    for (const auto& entry : menu.items) {
        if (entry.id == id)
            return &entry;
        if (const CMenuEntry* inner = FindMenuEntry(entry, id))
            return inner;
    }
    return nullptr;
}

void FillPresetPlaceholder(CMenuEntry& menu, const std::vector<std::wstring>& presetNames) {
    constexpr size_t kMenuPresets = 10;
    size_t i = 0;
    while (i < menu.items.size()) {
        if (menu.items[i].id != ID_CUSTOM_LEVEL_PLACEHOLDER) {
            FillPresetPlaceholder(menu.items[i], presetNames);
            ++i;
            continue;
        }
        std::vector<CMenuEntry> presets;
        for (size_t n = 0; n < presetNames.size() && n < kMenuPresets; ++n)
            presets.push_back(Item(32821 + static_cast<unsigned>(n), presetNames[n].c_str()));
        menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(i));
        menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(i), presets.begin(),
                          presets.end());
        i += presets.size();
    }
}

std::vector<unsigned> CollectMenuCommands(const CMenuEntry& menu) {
    std::vector<unsigned> ids;
    CollectInto(menu, ids);
    return ids;
}
