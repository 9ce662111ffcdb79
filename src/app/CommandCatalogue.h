#pragma once

#include <string>
#include <vector>

#include "document/CommandIds.h"

// Modifier bits of a key.
enum AcceleratorModifier : unsigned {
    ACCEL_MOD_NONE = 0,
    ACCEL_MOD_SHIFT = 1,
    ACCEL_MOD_CTRL = 2,
    ACCEL_MOD_ALT = 4,
};

// A key that sends a command: a wx key code (an upper-case letter or a WXK_ value) with exactly
// these modifiers.
struct CKeyBinding {
    int key = 0;
    unsigned modifiers = ACCEL_MOD_NONE;
};

// Everything the menus, tool bars, keys and pictures show of one command.
struct CCommandInfo {
    unsigned id = 0;
    // "&Open...\tCtrl+O": the mnemonic after '&', the key shown after the tab (which must be the
    // first of `keys`). Empty for a command no menu shows.
    std::wstring menuText;
    // The tool bar's label and tool tip; empty when the menu text says it (see GetCommandLabel).
    std::wstring toolTip;
    // The fly-by help of the status bar; empty for none.
    std::wstring statusText;
    // The keys of the main accelerator table; the first is the one the menu text shows.
    std::vector<CKeyBinding> keys;
    // The picture, a file under resources/icons without ".svg"; empty for none.
    std::string icon;
    // Whether the command shows a check mark (its menu item is a check item).
    bool checkable = false;
};

// Every command, each once. To add a command: give it an id in document/CommandIds.h, one entry
// in CommandCatalogue.cpp, its place in a menu (MenuResource.cpp) or tool bar
// (ToolbarResource.cpp), and its handler in the command table of its target.
const std::vector<CCommandInfo>& GetCommandCatalogue();

// The entry of `id`; null for a number no command has.
const CCommandInfo* FindCommand(unsigned id);

// Whether a command shows a check mark.
bool IsCheckCommand(unsigned id);

// The short label of a command for tool tips and tool bars: its tool tip, or else its menu text
// without the mnemonic '&', the key after the tab and a trailing "..."; empty for an unknown
// command or one with neither.
std::wstring GetCommandLabel(unsigned id);

// How a menu shows a key: "Ctrl+O", "Shift+F1", "F3", "Del".
std::wstring GetKeyText(const CKeyBinding& key);

// The key a menu text shows after its tab ("&Open...\tCtrl+O" gives "Ctrl+O"); empty for none.
std::wstring GetMenuTextKey(const std::wstring& menuText);
