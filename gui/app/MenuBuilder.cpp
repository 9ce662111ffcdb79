#include "app/MenuBuilder.h"

#include <set>

#include <wx/filename.h>
#include <wx/menu.h>

#include "app/AppCommandIds.h"
#include "app/CommandIdMap.h"
#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "resources/ArtProvider.h"

namespace {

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
            target.AppendSubMenu(BuildMenu(entry, context), entry.text);
            continue;
        }
        if (entry.id == ID_FILE_MRU_FIRST) {
            for (size_t i = 0; i < context.recentFiles.size() && i < 4; ++i)
                target.Append(ToWxId(ID_FILE_MRU_FIRST + static_cast<unsigned>(i)),
                              RecentFileText(i, context.recentFiles[i]), context.recentFiles[i]);
            continue;
        }
        if (entry.id == ID_VIEW_TOOLBARS) {
            for (size_t i = 0; i < context.toolbarNames.size(); ++i)
                target.AppendCheckItem(ToWxId(kToolbarToggleFirst + static_cast<unsigned>(i)),
                                       context.toolbarNames[i]);
            continue;
        }
        const int id = ToWxId(entry.id);
        if (IsCheckCommand(entry.id)) {
            target.AppendCheckItem(id, entry.text);
            continue;
        }
        auto* item = new wxMenuItem(&target, id, entry.text);
        const wxBitmapBundle bitmap = GetCommandBitmap(entry.id);
        if (bitmap.IsOk())
            item->SetBitmap(bitmap);
        target.Append(item);
    }
    // No separator at the end either.
    const size_t count = target.GetMenuItemCount();
    if (count > 0 && target.FindItemByPosition(count - 1)->IsSeparator())
        target.Destroy(target.FindItemByPosition(count - 1));
}

} // namespace

bool IsCheckCommand(unsigned id) {
    static const std::set<unsigned> checks = {
        32798, 32793, 32799, 40001, 40023, 32780, 32785, 32783, 40050, 32784, // tool modes
        32801, 32794, 32795, 40021, 40022, 40020,                             // overlay, zoom, animation
        32812, 40045, 32789, 59393, 40025, 40055, 40056,                      // inverse, annotations, frame
        169,   170,   171,   172,   173,   174,   175,   176,   177,          // looks
    };
    return checks.count(id) != 0;
}

std::wstring RecentFileText(size_t index, const std::wstring& path) {
    constexpr size_t kMaxShown = 60;
    std::wstring shown = path;
    if (shown.size() > kMaxShown) {
        // Keep the file name and as much of the start of the path as fits.
        const std::wstring name = wxFileName(path).GetFullName().ToStdWstring();
        const size_t head = name.size() + 4 < kMaxShown ? kMaxShown - name.size() - 4 : 0;
        shown = path.substr(0, head) + L".../" + name;
    }
    std::wstring escaped;
    for (wchar_t c : shown) {
        if (c == L'&')
            escaped += L'&'; // a literal ampersand, not a mnemonic
        escaped += c;
    }
    return L"&" + std::to_wstring(index + 1) + L" " + escaped;
}

wxMenu* BuildMenu(const CMenuEntry& menu, const CMenuContext& context) {
    auto* result = new wxMenu();
    AppendEntries(*result, menu, context);
    return result;
}

wxMenuBar* BuildMenuBar(const CMenuEntry& menu, const CMenuContext& context) {
    auto* bar = new wxMenuBar();
    for (const auto& title : menu.items)
        if (title.IsSubMenu())
            bar->Append(BuildMenu(title, context), title.text);
    return bar;
}

wxMenu* BuildContextMenu() {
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
