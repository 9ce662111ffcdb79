/*
 * Builds wx menus from menu-resource entries, going down through submenus at any depth, and
 * expands two placeholders from a CMenuContext: the recent-file entry into at most four numbered
 * files and the tool-bar entry into one check item per tool-bar name. Separators are trimmed so
 * none starts, ends or doubles in a menu. BuildMenuBar makes one title per top-level submenu, and
 * BuildContextMenu fills the presets into its resource before building it with an empty context.
 */
#include "app/MenuBuilder.h"

#include <wx/filename.h>
#include <wx/menu.h>

#include "app/CommandCatalogue.h"
#include "app/CommandIdMap.h"
#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "resources/ArtProvider.h"

namespace {

// Items get their wx ids through ToWxId. Checkable commands become check items without a bitmap,
// and other commands become plain items with the art provider's bitmap when there is one.
void AppendEntries(wxMenu& target, const CMenuEntry& menu, const CMenuContext& context) {
    for (const auto& entry : menu.items) {
        if (entry.IsSeparator()) {
            // No separator at the top or twice in a row (an empty recent-file list).
            if (target.GetMenuItemCount() > 0 &&
                !target.FindItemByPosition(target.GetMenuItemCount() - 1)->IsSeparator())
                target.AppendSeparator();
            continue;
        }
        if (entry.IsSubMenu()) {
            // The recursion goes through BuildMenu, so each nested submenu gets the same
            // placeholder expansion and separator trimming.
            target.AppendSubMenu(BuildMenu(entry, context), entry.text);
            continue;
        }
        if (entry.id == ID_FILE_MRU_FIRST) {
            // Only the first four recent files are shown, with ids ID_FILE_MRU_FIRST + 0 to 3 and
            // the full path as help text; any further files are dropped.
            for (size_t i = 0; i < context.recentFiles.size() && i < 4; ++i)
                target.Append(ToWxId(ID_FILE_MRU_FIRST + static_cast<unsigned>(i)),
                              RecentFileText(i, context.recentFiles[i]), context.recentFiles[i]);
            continue;
        }
        if (entry.id == ID_VIEW_TOOLBARS) {
            // The id offset is the bar's index in the name list; for example, the third name gets
            // kToolbarToggleFirst + 2, which is 59502.
            for (size_t i = 0; i < context.toolbarNames.size(); ++i)
                target.AppendCheckItem(ToWxId(kToolbarToggleFirst + static_cast<unsigned>(i)),
                                       context.toolbarNames[i]);
            continue;
        }
        const int id = ToWxId(entry.id);
        const CCommandInfo* command = FindCommand(entry.id);
        // An id with no catalogue entry gets empty help text and is built as a plain item.
        const std::wstring help = command ? command->statusText : std::wstring();
        if (command && command->checkable) {
            target.AppendCheckItem(id, entry.text, help);
            continue;
        }
        // The item is made before it is appended so that its bitmap can be set first.
        auto* item = new wxMenuItem(&target, id, entry.text, help);
        const wxBitmapBundle bitmap = GetCommandBitmap(entry.id);
        if (bitmap.IsOk())
            item->SetBitmap(bitmap);
        target.Append(item);
    }
    // No separator at the end either.
    const size_t count = target.GetMenuItemCount();
    // This removes a trailing separator, such as one left when the last entries expanded to
    // nothing.
    if (count > 0 && target.FindItemByPosition(count - 1)->IsSeparator())
        target.Destroy(target.FindItemByPosition(count - 1));
}

} // namespace

std::wstring RecentFileText(size_t index, const std::wstring& path) {
    constexpr size_t kMaxShown = 60;
    std::wstring shown = path;
    if (shown.size() > kMaxShown) {
        // Keep the file name and as much of the start of the path as fits.
        const std::wstring name = wxFileName(path).GetFullName().ToStdWstring();
        // For example, an 80-character path with a 20-character name gives head = 60 - 24 = 36, so
        // 36 + 4 + 20 = 60 characters are shown. A name of 56 characters or more gives head 0, and
        // the result may then exceed 60.
        const size_t head = name.size() + 4 < kMaxShown ? kMaxShown - name.size() - 4 : 0;
        shown = path.substr(0, head) + L".../" + name;
    }
    std::wstring escaped;
    // Each ampersand is doubled, so "A&B" becomes "A&&B".
    for (wchar_t c : shown) {
        if (c == L'&')
            escaped += L'&'; // a literal ampersand, not a mnemonic
        escaped += c;
    }
    // The number becomes the mnemonic; for example, index 0 gives "&1 " followed by the shortened
    // path.
    return L"&" + std::to_wstring(index + 1) + L" " + escaped;
}

wxMenu* BuildMenu(const CMenuEntry& menu, const CMenuContext& context) {
    auto* result = new wxMenu();
    AppendEntries(*result, menu, context);
    return result;
}

wxMenuBar* BuildMenuBar(const CMenuEntry& menu, const CMenuContext& context) {
    auto* bar = new wxMenuBar();
    // Top-level entries that are not submenus are ignored.
    for (const auto& title : menu.items)
        if (title.IsSubMenu())
            bar->Append(BuildMenu(title, context), title.text);
    return bar;
}

wxMenu* BuildContextMenu() {
    // The empty context passed on below expands any recent-file or tool-bar placeholder to
    // nothing. Without settings, the preset list stays empty.
    CMenuEntry menu = GetMenuResource(141);
    std::vector<std::wstring> names;
    if (auto settings = GetSettings()) {
        const auto& presets = settings->GetPresets();
        for (size_t n = 0; n < presets.GetPresetCount(); ++n)
            names.push_back(presets.GetPreset(n).name);
    }
    FillPresetPlaceholder(menu, names);
    return BuildMenu(menu, CMenuContext());
}
