#pragma once

#include <string>
#include <vector>

// One entry of a menu resource: a command, a separator or a sub-menu with its own entries.
struct CMenuEntry {
    unsigned id = 0;               // the command; 0 for a separator or a sub-menu
    std::wstring text;             // "&Open...\tCtrl+O"; empty for a separator
    std::vector<CMenuEntry> items; // the entries of a sub-menu

    bool IsSeparator() const { return id == 0 && text.empty(); }
    bool IsSubMenu() const { return id == 0 && !text.empty(); }
};

// Menu resources by number: 128 the main menu without a document, 129 with one (both a list of
// sub-menus, one per menu-bar title), 141 the image view's context menu (its entries). An unknown
// number gives an empty menu.
const CMenuEntry& GetMenuResource(unsigned menuId);

// The first entry with `id` anywhere below `menu`; null when there is none.
const CMenuEntry* FindMenuEntry(const CMenuEntry& menu, unsigned id);

// Replaces the "<<Custom Level>>" placeholder (32820) wherever it is by one entry per preset, at
// most the first ten, each named after the preset with the command 32821 + n.
void FillPresetPlaceholder(CMenuEntry& menu, const std::vector<std::wstring>& presetNames);

// Every command id that appears in the menu, depth first.
std::vector<unsigned> CollectMenuCommands(const CMenuEntry& menu);
