#pragma once

#include <string>
#include <vector>

#include "app/MenuResource.h"

class wxMenu;
class wxMenuBar;

// Where the menus of the main frame show the state of the window: the recent files and the tool
// bars with their visibility.
struct CMenuContext {
    std::vector<std::wstring> recentFiles;
    std::vector<std::wstring> toolbarNames;
};

// The first id of the "Toolbars and Docking Windows" entries, one per tool bar in order.
constexpr unsigned kToolbarToggleFirst = 59500;

// A wx menu of the entries of `menu`; the recent-file and tool-bar placeholders are expanded from
// `context`.
wxMenu* BuildMenu(const CMenuEntry& menu, const CMenuContext& context);
// The menu bar of resource 128 or 129.
wxMenuBar* BuildMenuBar(const CMenuEntry& menu, const CMenuContext& context);
// The image view's context menu (141) with the presets of the settings in place of
// "<<Custom Level>>".
wxMenu* BuildContextMenu();

// The text of the recent-file entry `index` (0-based): "&1 name" with the path shortened to fit.
std::wstring RecentFileText(size_t index, const std::wstring& path);
