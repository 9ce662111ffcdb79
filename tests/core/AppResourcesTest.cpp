/*
 * Tests of command-line parsing and of the application's static resources. For the parser they
 * check the fields set by various flag and file combinations. For the resources they check that
 * the command catalogue is unique and agrees with the menus, toolbars and accelerator table. They
 * also cover key texts in menu captions, filling of the preset placeholder, and accelerator lookup
 * with exact modifiers. Menus are fetched by the resource numbers in kMenus, and every command
 * found in them is cross-checked against its catalogue entry.
 */
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <wx/defs.h>

#include "app/AcceleratorTable.h"
#include "app/CommandCatalogue.h"
#include "app/MenuResource.h"
#include "app/ToolbarResource.h"
#include "app/VLCommandLineInfo.h"

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::wstring> arguments;
    int scan;
    int cd;
    std::wstring folder;
    CVLCommandLineInfo::ShellCommand command;
    std::vector<std::wstring> files;
};

TEST(VLCommandLineInfoTest, ParsesFlagsFoldersAndFiles) {
    // The folder is the last plain argument ending in one slash: a trailing quote is replaced, an
    // existing slash is kept, and even file.dcm gets one. Any plain argument turns FILE_NEW into
    // FILE_OPEN, and -p gives FILE_PRINT. A flag needs a leading dash and exact case, so -SCAN
    // neither sets scan nor becomes a file name.
    const CommandLineCase cases[] = {
        {"nothing", {}, 0, 0, L"", CVLCommandLineInfo::FILE_NEW, {}},
        {"quoted folder",
         {L"-scan", L"/data/images\""},
         1,
         0,
         L"/data/images/",
         CVLCommandLineInfo::FILE_OPEN,
         {L"/data/images\""}},
        {"last plain argument is scanned",
         {L"-scan", L"a", L"b"},
         1,
         0,
         L"b/",
         CVLCommandLineInfo::FILE_OPEN,
         {L"a", L"b"}},
        {"cd and file",
         {L"-cd", L"file.dcm"},
         0,
         1,
         L"file.dcm/",
         CVLCommandLineInfo::FILE_OPEN,
         {L"file.dcm"}},
        {"absolute path is no flag", {L"/scan"}, 0, 0, L"/scan/", CVLCommandLineInfo::FILE_OPEN, {L"/scan"}},
        {"flags are case-sensitive", {L"-SCAN", L"x/"}, 0, 0, L"x/", CVLCommandLineInfo::FILE_OPEN, {L"x/"}},
        {"print", {L"-p", L"a.dcm"}, 0, 0, L"a.dcm/", CVLCommandLineInfo::FILE_PRINT, {L"a.dcm"}},
        {"several files",
         {L"a.dcm", L"b.dcm"},
         0,
         0,
         L"b.dcm/",
         CVLCommandLineInfo::FILE_OPEN,
         {L"a.dcm", L"b.dcm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = CVLCommandLineInfo::Parse(c.arguments);
        EXPECT_EQ(info.scan, c.scan);
        EXPECT_EQ(info.cd, c.cd);
        EXPECT_EQ(info.folder, c.folder);
        EXPECT_EQ(info.shellCommand, c.command);
        EXPECT_EQ(info.fileNames, c.files);
    }
}

TEST(VLCommandLineInfoTest, PrintToTakesPrinterDriverAndPort) {
    // -pt takes the file and then the printer, driver and port as positional words, so only the
    // first word lands in fileNames.
    const auto info = CVLCommandLineInfo::Parse({L"-pt", L"a.dcm", L"Office", L"drv", L"lp0"});
    EXPECT_EQ(info.shellCommand, CVLCommandLineInfo::FILE_PRINT_TO);
    EXPECT_EQ(info.fileNames, std::vector<std::wstring>{L"a.dcm"});
    EXPECT_EQ(info.printerName, L"Office");
    EXPECT_EQ(info.driverName, L"drv");
    EXPECT_EQ(info.portName, L"lp0");
}

TEST(VLCommandLineInfoTest, HelpAndUnknownFlags) {
    EXPECT_TRUE(CVLCommandLineInfo::Parse({L"--help"}).help);
    EXPECT_TRUE(CVLCommandLineInfo::Parse({L"-h"}).help);
    // An unknown flag is collected, not treated as help or as a file, and the argument after it is
    // still a file name.
    const auto info = CVLCommandLineInfo::Parse({L"-zap", L"x.dcm"});
    EXPECT_FALSE(info.help);
    EXPECT_EQ(info.unknownFlags, std::vector<std::wstring>{L"-zap"});
    EXPECT_EQ(info.fileNames, std::vector<std::wstring>{L"x.dcm"});
}

const unsigned kMenus[] = {128, 129, 141};

TEST(CommandCatalogueTest, NoTwoCommandsShareAnIdOrAKey) {
    std::set<unsigned> ids;
    std::set<std::pair<int, unsigned>> keys;
    for (const CCommandInfo& command : GetCommandCatalogue()) {
        EXPECT_TRUE(ids.insert(command.id).second) << command.id;
        // A key clashes only when both key and modifiers match, so one key under different
        // modifiers may serve different commands.
        for (const CKeyBinding& key : command.keys)
            EXPECT_TRUE(keys.insert({key.key, key.modifiers}).second)
                << command.id << " " << std::string(GetKeyText(key).begin(), GetKeyText(key).end());
    }
}

TEST(CommandCatalogueTest, EveryMenuCommandIsCataloguedAndShowsItsOwnKey) {
    for (unsigned menu : kMenus)
        for (unsigned id : CollectMenuCommands(GetMenuResource(menu))) {
            SCOPED_TRACE(std::to_string(menu) + " " + std::to_string(id));
            const CCommandInfo* command = FindCommand(id);
            ASSERT_NE(command, nullptr);
            const CMenuEntry* entry = FindMenuEntry(GetMenuResource(menu), id);
            ASSERT_NE(entry, nullptr);
            EXPECT_FALSE(entry->text.empty());
            // The status bar's prompt while the item is under the pointer.
            EXPECT_FALSE(command->statusText.empty());
            // GetMenuTextKey returns the key text after the tab in a caption; when a caption shows
            // a key, it must equal the text of the command's first binding.
            const std::wstring shown = GetMenuTextKey(entry->text);
            if (!shown.empty()) {
                ASSERT_FALSE(command->keys.empty());
                EXPECT_EQ(shown, GetKeyText(command->keys.front()));
            }
        }
}

TEST(CommandCatalogueTest, EveryMenuKeyReachesItsCommandThroughTheAcceleratorTable) {
    size_t shownKeys = 0;
    for (const CCommandInfo& command : GetCommandCatalogue()) {
        // This is the reverse direction: every command whose menu text shows a key must be reached
        // through the accelerator table by its first binding.
        if (GetMenuTextKey(command.menuText).empty())
            continue;
        ++shownKeys;
        const CKeyBinding& key = command.keys.front();
        EXPECT_EQ(FindAccelerator(key.key, key.modifiers), command.id) << command.id;
    }
    // Guards against the loop passing vacuously if no menu text carried a key.
    EXPECT_GT(shownKeys, 0u);
}

TEST(CommandCatalogueTest, PromptsOfTheFiltersAndZoom) {
    EXPECT_EQ(FindCommand(ID_BLUR)->statusText, L"Apply standard blur filter on current image");
    EXPECT_EQ(FindCommand(ID_DILATION)->statusText, L"Apply morphological dilation on current image");
    EXPECT_EQ(FindCommand(ID_VIEW_CUSTOM_ZOOM)->statusText, L"Zoom level. Click to open Zoom dialog box");
}

TEST(CommandCatalogueTest, EveryToolbarCommandHasAnIconAndALabel) {
    for (const auto& toolbar : GetToolbarResources())
        for (unsigned id : toolbar.buttons) {
            if (id == 0)
                continue;
            SCOPED_TRACE(id);
            EXPECT_FALSE(GetCommandLabel(id).empty());
            // The preset list is a control, not a button.
            if (id != ID_PRESET_COMBO) {
                ASSERT_NE(FindCommand(id), nullptr);
                EXPECT_FALSE(FindCommand(id)->icon.empty());
            }
        }
}

TEST(CommandCatalogueTest, KeyTextsNameModifiersAndKeys) {
    // A letter prints as its character and a special key by its name; any modifier comes first,
    // joined by a plus.
    EXPECT_EQ(GetKeyText({'O', ACCEL_MOD_CTRL}), L"Ctrl+O");
    EXPECT_EQ(GetKeyText({WXK_F1, ACCEL_MOD_SHIFT}), L"Shift+F1");
    EXPECT_EQ(GetKeyText({WXK_F3, ACCEL_MOD_NONE}), L"F3");
    EXPECT_EQ(GetKeyText({WXK_BACK, ACCEL_MOD_ALT}), L"Alt+Backspace");
    EXPECT_EQ(GetMenuTextKey(L"&Open...\tCtrl+O"), L"Ctrl+O");
    // Without a tab in the caption there is no key text, giving an empty string.
    EXPECT_EQ(GetMenuTextKey(L"&Open..."), L"");
}

TEST(MenuResourceTest, MenusDifferWhereADocumentIsOpen) {
    // The context menu's measure sub-menu has no "Options...", the document menu has no Close
    // without a document.
    EXPECT_NE(FindMenuEntry(GetMenuResource(129), ID_OPTIONS_MEASURE), nullptr);
    EXPECT_EQ(FindMenuEntry(GetMenuResource(141), ID_OPTIONS_MEASURE), nullptr);
    EXPECT_NE(FindMenuEntry(GetMenuResource(129), ID_FILE_CLOSE), nullptr);
    EXPECT_EQ(FindMenuEntry(GetMenuResource(128), ID_FILE_CLOSE), nullptr);
    // An unknown resource number yields an empty menu rather than a failure.
    EXPECT_TRUE(GetMenuResource(999).items.empty());
}

TEST(MenuResourceTest, PresetPlaceholderTakesAtMostTenPresets) {
    // Zero and 3 stay within the limit of ten, while 12 goes over it.
    for (size_t count : {size_t{0}, size_t{3}, size_t{12}}) {
        SCOPED_TRACE(count);
        std::vector<std::wstring> names;
        for (size_t n = 0; n < count; ++n)
            names.push_back(L"Preset " + std::to_wstring(n));
        CMenuEntry menu = GetMenuResource(141);
        FillPresetPlaceholder(menu, names);
        // The id 32820 is gone after filling, and the names take 32821 onward in order; with 12
        // names only 32821 to 32830 exist.
        EXPECT_EQ(FindMenuEntry(menu, 32820), nullptr);
        const size_t shown = std::min<size_t>(count, 10);
        for (size_t n = 0; n < 12; ++n) {
            const CMenuEntry* entry = FindMenuEntry(menu, 32821 + static_cast<unsigned>(n));
            if (n < shown) {
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->text, names[n]);
            } else {
                EXPECT_EQ(entry, nullptr);
            }
        }
        // The entries after the placeholder stay in their order.
        const auto ids = CollectMenuCommands(menu);
        const auto autoWindow = std::find(ids.begin(), ids.end(), 32842u);
        ASSERT_NE(autoWindow, ids.end());
        // 32842 must still be directly followed by 32841, so the fill did not disturb the entries
        // after it.
        EXPECT_EQ(*(autoWindow + 1), 32841u);
    }
}

TEST(ToolbarResourceTest, EveryButtonHasALabel) {
    const auto& toolbars = GetToolbarResources();
    // Eight toolbars in a fixed order, with the first and last named. Id 1, which has no label,
    // shows that GetCommandLabel returns an empty string.
    ASSERT_EQ(toolbars.size(), 8u);
    EXPECT_EQ(toolbars.front().name, L"Standard");
    EXPECT_EQ(toolbars.back().name, L"Frame");
    for (const auto& toolbar : toolbars)
        for (unsigned id : toolbar.buttons) {
            if (id != 0) {
                EXPECT_FALSE(GetCommandLabel(id).empty()) << id;
            }
        }
    EXPECT_EQ(GetCommandLabel(57601), L"Open");
    EXPECT_EQ(GetCommandLabel(32808), L"Next Plane");
    EXPECT_EQ(GetCommandLabel(1), L"");
}

TEST(AcceleratorTableTest, FindsKeysWithExactModifiers) {
    const struct {
        int key;
        unsigned modifiers;
        unsigned command;
    } cases[] = {
        {'o', ACCEL_MOD_CTRL, 57601},
        {'O', ACCEL_MOD_NONE, 0},
        {'O', ACCEL_MOD_CTRL | ACCEL_MOD_SHIFT, 0},
        {WXK_DELETE, ACCEL_MOD_NONE, 40046},
        {WXK_DELETE, ACCEL_MOD_SHIFT, 57635},
        {WXK_NUMPAD_DOWN, ACCEL_MOD_NONE, 40036},
        {WXK_LEFT, ACCEL_MOD_NONE, 32807},
        {WXK_ESCAPE, ACCEL_MOD_NONE, 32798},
        {WXK_F1, ACCEL_MOD_SHIFT, 57669},
    };
    // Lowercase 'o' with Ctrl still finds 57601, so letter case does not matter, while 'O' alone
    // or with Ctrl and Shift finds nothing (0). Delete and Shift+Delete reach different commands,
    // so modifiers must match exactly.
    for (const auto& c : cases)
        EXPECT_EQ(FindAccelerator(c.key, c.modifiers), c.command) << c.key << " " << c.modifiers;
}

} // namespace
