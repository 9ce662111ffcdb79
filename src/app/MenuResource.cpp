/*
 * Builds the menu resources as trees of CMenuEntry out of small helpers that take each command's
 * text from the command catalogue. GetMenuResource builds the three trees once and keeps them in a
 * static map. FindMenuEntry and CollectMenuCommands walk a tree depth first, each entry before its
 * children. FillPresetPlaceholder changes a tree in place, so it needs a copy of the const tree
 * GetMenuResource returns.
 */
#include "app/MenuResource.h"

#include <map>

#include "app/CommandCatalogue.h"

namespace {

// A command with its catalogue text.
CMenuEntry Item(unsigned id) {
    // A command missing from the catalogue gets an empty text but keeps its id, so IsSeparator
    // still treats it as a command.
    const CCommandInfo* command = FindCommand(id);
    return CMenuEntry{id, command ? command->menuText : std::wstring(), {}};
}
// A command whose text differs in this place (another mnemonic, another name).
CMenuEntry ItemAs(unsigned id, const wchar_t* text) {
    return CMenuEntry{id, text, {}};
}
// LookMenu uses offsets 0 to 8, so the catalogue needs nine consecutive ids from ID_LOOK_FIRST.
unsigned Look(unsigned n) {
    return ID_LOOK_FIRST + n;
}
// Id 0 with an empty text is what IsSeparator tests for.
CMenuEntry Separator() {
    return CMenuEntry{};
}
// A sub-menu needs a non-empty title: with an empty one, IsSeparator would treat it as a
// separator.
CMenuEntry Sub(const wchar_t* text, std::vector<CMenuEntry> items) {
    return CMenuEntry{0, text, std::move(items)};
}

CMenuEntry RecentFiles() {
    return Item(ID_FILE_MRU_FIRST);
}

// The title is a parameter because the two main menus put the mnemonic on different letters of the
// same title.
CMenuEntry LookMenu(const wchar_t* title) {
    return Sub(title, {Item(Look(0)), Item(Look(1)), Item(Look(2)), Item(Look(3)), Item(Look(4)),
                       Sub(L"Office 200&7", {Item(Look(5)), Item(Look(6)), Item(Look(7)), Item(Look(8))})});
}

// The order here matters: MainMenuWithDocument inserts the thumbnails entry at index 2, which is
// after the status bar.
std::vector<CMenuEntry> ViewBasics(const wchar_t* lookTitle) {
    return {Sub(L"&Toolbars and Docking Windows", {Item(ID_VIEW_TOOLBARS)}), Item(ID_VIEW_STATUS_BAR),
            LookMenu(lookTitle)};
}

CMenuEntry LayoutMenu() {
    return Sub(L"&Layout", {Item(ID_LAYOUT_1X1), Item(ID_LAYOUT_1X2), Item(ID_LAYOUT_2X1),
                            Item(ID_LAYOUT_2X2), Item(ID_LAYOUT_1X3), Item(ID_LAYOUT_3X3), Separator(),
                            Item(ID_MAXIMIZE_VIEWPORT), Separator(), Item(ID_SYNC_VIEWPORTS),
                            Item(ID_LINK_SERIES), Item(ID_LINK_WINDOW), Item(ID_REFERENCE_BOUNDS)});
}

CMenuEntry HelpMenu() {
    return Sub(L"&Help", {Item(ID_HELP_INDEX), Item(ID_HELP_CONTEXT), Separator(),
                          Sub(L"&Language", {Item(ID_LANGUAGE_ENGLISH), Item(ID_LANGUAGE_GERMAN),
                                             Item(ID_LANGUAGE_BULGARIAN), Item(ID_LANGUAGE_FRENCH)}),
                          Separator(), Item(ID_HELP_WEBSITE), Item(ID_HELP_FEEDBACK), Item(ID_HELP_HISTORY),
                          Separator(), Item(ID_HELP_DONATE), Separator(), Item(ID_CHECK_UPDATES), Separator(),
                          Item(ID_APP_ABOUT)});
}

std::vector<CMenuEntry> OpenEntries() {
    return {Item(ID_FILE_OPEN), Item(ID_OPEN_DICOMDIR), Item(ID_OPEN_ZIP), Item(ID_SCAN_FOLDER),
            Item(ID_QUERY_RETRIEVE)};
}

CMenuEntry FlipRotateMenu(const wchar_t* title) {
    return Sub(title, {Item(ID_FLIP_HORIZONTAL), Item(ID_FLIP_VERTICAL), Item(ID_ROTATE_LEFT),
                       Item(ID_ROTATE_RIGHT), Separator(), Item(ID_RESTORE_ORIENTATION)});
}

// Only the main Tools menu passes true; the context menu leaves out the measurement options entry.
CMenuEntry MeasureMenu(bool withOptions) {
    std::vector<CMenuEntry> items = {Item(ID_MEASURE_DISTANCE),
                                     Item(ID_MEASURE_ANGLE),
                                     Item(ID_MEASURE_ELLIPSE),
                                     Item(ID_MEASURE_RECTANGLE),
                                     Item(ID_MEASURE_FREE_HAND),
                                     Item(ID_MEASURE_PIXEL),
                                     Separator(),
                                     Item(ID_TOOL_CALIBRATION),
                                     Separator(),
                                     Item(ID_ARROW),
                                     Item(ID_TEXT),
                                     Separator(),
                                     Item(ID_SHOW_ANNOTATIONS),
                                     Item(ID_DELETE_ALL_ANNOTATIONS),
                                     Item(ID_DELETE_SELECTED)};
    if (withOptions)
        items.push_back(Item(ID_OPTIONS_MEASURE));
    return Sub(L"&Measure and annotate", std::move(items));
}

std::vector<CMenuEntry> FilterEntries() {
    return {
        Sub(L"&Blur", {Item(ID_AVERAGE), Item(ID_BLUR), Item(ID_BLUR_MORE), Item(ID_MOTION_BLUR),
                       Item(ID_GAUSSIAN_BLUR)}),
        Sub(L"&Edge", {Item(ID_MORPH_EDGE), Item(ID_EDGE_SOBEL), Item(ID_CANNY), Item(ID_LAPLACIAN)}),
        Sub(L"&Sharpness", {Item(ID_SHARPEN), Item(ID_UNSHARP_MASK)}),
        Sub(L"&Morphological", {Item(ID_DILATION), Item(ID_EROSION), Item(ID_OPENING), Item(ID_CLOSING)})};
}

CMenuEntry MainMenuWithoutDocument() {
    std::vector<CMenuEntry> file = OpenEntries();
    file.insert(file.end(), {Separator(), ItemAs(ID_FILE_PRINT_SETUP, L"P&rint Setup..."), Separator(),
                             RecentFiles(), Separator(), Item(ID_APP_EXIT)});
    // The top-level title is the resource number as text. It is not empty, so the root counts as a
    // sub-menu.
    return Sub(L"128", {Sub(L"&File", file), Sub(L"&View", ViewBasics(L"&Application Look")),
                        Sub(L"&Tools", {Item(ID_CUSTOMIZE), Item(ID_PREFERENCES)}), HelpMenu()});
}

CMenuEntry MainMenuWithDocument() {
    std::vector<CMenuEntry> file = OpenEntries();
    file.insert(file.end(),
                {Item(ID_FILE_CLOSE), Item(ID_FILE_SAVE), Item(ID_SAVE_DICOMDIR), Item(ID_FILE_SAVE_AS),
                 Separator(),
                 Sub(L"&Export", {Item(ID_EXPORT_PICTURE), Item(ID_EXPORT_VIDEO), Item(ID_EXPORT_CLIPBOARD)}),
                 Separator(), Item(ID_FILE_PRINT), Item(ID_FILE_PRINT_PREVIEW), Item(ID_FILE_PRINT_SETUP),
                 Separator(), RecentFiles(), Separator(), Item(ID_APP_EXIT)});
    std::vector<CMenuEntry> view = ViewBasics(L"Application &Look");
    // Index 2 relies on ViewBasics returning the toolbars sub-menu and the status bar first.
    view.insert(view.begin() + 2, Item(ID_VIEW_SERIES_THUMBNAILS)); // after the status bar
    view.insert(view.end(), {Separator(), Item(ID_FULL_SCREEN), Item(ID_VIEW_OVERLAY), Separator(),
                             Item(ID_TOOL_FRAME), Item(ID_PREVIOUS_PLANE), Item(ID_NEXT_PLANE),
                             Sub(L"&Animate", {Item(ID_ANIM_PLAY), Item(ID_ANIM_STOP), Item(ID_ANIM_PAUSE),
                                               Item(ID_ANIM_REVERSE), Item(ID_ANIM_OPTIONS)}),
                             Separator(), Item(ID_NEXT_IMAGE), Item(ID_PREVIOUS_IMAGE), Separator(),
                             Sub(L"&Zoom", {Item(ID_TOOL_PAN), Item(ID_TOOL_ZOOM), Item(ID_VIEW_FIT),
                                            Item(ID_VIEW_ACTUAL_SIZE), Item(ID_VIEW_CUSTOM_ZOOM)}),
                             Separator(), LayoutMenu(), Separator(), Item(ID_DICOM_TAGS)});
    return Sub(L"129",
               {Sub(L"&File", file),
                Sub(L"&Edit", {Item(ID_EDIT_CUT), Item(ID_EDIT_COPY), Item(ID_EDIT_PASTE), Separator(),
                               Item(ID_COPY_IMAGE)}),
                Sub(L"&View", view),
                Sub(L"&Image", {Item(ID_IMAGE_SIZE), FlipRotateMenu(L"&Flip and Rotate"),
                                Item(ID_RESET_CALIBRATION), Separator(),
                                Sub(L"&Windowing", {Item(ID_TOOL_WINDOW_LEVEL), Item(ID_WINDOW_DEFAULT),
                                                    Item(ID_WINDOW_AUTO), Item(ID_INVERSE),
                                                    Item(ID_WINDOW_EDIT), Item(ID_SAVE_PRESET)})}),
                Sub(L"Fi&lter", FilterEntries()),
                Sub(L"&Tools", {MeasureMenu(true), Separator(), Item(ID_CUSTOMIZE), Item(ID_PREFERENCES)}),
                Sub(L"&Window", {Item(ID_WINDOW_CASCADE), Item(ID_WINDOW_TILE_HORIZONTAL),
                                 Item(ID_WINDOW_TILE_VERTICAL), Separator(), Item(ID_WINDOW_MANAGER)}),
                HelpMenu()});
}

// The context menu is the one that holds ID_CUSTOM_LEVEL_PLACEHOLDER, which FillPresetPlaceholder
// replaces with the preset names.
CMenuEntry ContextMenu() {
    return Sub(
        L"Context",
        {Item(ID_TOOL_SELECT), Item(ID_TOOL_PAN), Item(ID_TOOL_WINDOW_LEVEL), Item(ID_TOOL_ZOOM), Separator(),
         Sub(L"Window/level &presets",
             {Item(ID_CUSTOM_LEVEL_PLACEHOLDER), Separator(), Item(ID_WINDOW_AUTO), Item(ID_WINDOW_DEFAULT),
              ItemAs(ID_SAVE_PRESET, L"&Save preset..."), Item(ID_WINDOW_EDIT)}),
         FlipRotateMenu(L"Flip and &Rotate"), MeasureMenu(false), Sub(L"&Filter", FilterEntries()),
         Separator(), Item(ID_VIEW_FIT), Item(ID_VIEW_ACTUAL_SIZE)});
}

// Entries with id 0 add nothing but are still descended into, so commands inside sub-menus are
// collected in pre-order.
void CollectInto(const CMenuEntry& menu, std::vector<unsigned>& ids) {
    for (const auto& entry : menu.items) {
        if (entry.id != 0)
            ids.push_back(entry.id);
        CollectInto(entry, ids);
    }
}

} // namespace

// The static map is built on the first call, and the returned reference stays valid for the rest
// of the program. An unknown number returns the shared empty entry, which has no items.
const CMenuEntry& GetMenuResource(unsigned menuId) {
    static const std::map<unsigned, CMenuEntry> menus = {
        {128, MainMenuWithoutDocument()}, {129, MainMenuWithDocument()}, {141, ContextMenu()}};
    static const CMenuEntry empty;
    auto found = menus.find(menuId);
    return found == menus.end() ? empty : found->second;
}

// Each entry is checked before its children, and an earlier sibling's subtree before a later
// sibling. With duplicate ids, the first one in that order wins.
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
    // Example: with names ["Lung", "Bone"], a placeholder at index 3 becomes two entries,
    // ID_PRESET_FIRST and ID_PRESET_FIRST+1, and i jumps to 5 so the new entries are not visited
    // again. With no names the placeholder is only erased and i stays, so the entry that moved up
    // is examined next. With twelve names only the first ten are used.
    while (i < menu.items.size()) {
        if (menu.items[i].id != ID_CUSTOM_LEVEL_PLACEHOLDER) {
            FillPresetPlaceholder(menu.items[i], presetNames);
            ++i;
            continue;
        }
        std::vector<CMenuEntry> presets;
        for (size_t n = 0; n < presetNames.size() && n < kMenuPresets; ++n)
            presets.push_back(ItemAs(ID_PRESET_FIRST + static_cast<unsigned>(n), presetNames[n].c_str()));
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
