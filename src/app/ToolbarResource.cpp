#include "app/ToolbarResource.h"

#include <map>

#include "app/MenuResource.h"

const std::vector<CToolbarResource>& GetToolbarResources() {
    static const std::vector<CToolbarResource> toolbars = {
        {128, L"Standard", {57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 0, 57671}},
        {130, L"View Toolbar", {32793, 40001, 0, 32795, 32794}},
        {131, L"Shape Toolbar", {32798, 32783, 32780, 32785, 32784}},
        {143, L"Full Screen", {32789}},
        {137, L"Orientation Toolbar", {32774, 32775, 32776, 32777, 32778}},
        {132, L"Windowing Toolbar", {32799, 32800, 32843, 32844}},
        {156, L"Animation", {40021, 40020, 40019, 40022, 32810}},
        {191, L"Frame", {32807, 32808}},
    };
    return toolbars;
}

std::wstring GetCommandLabel(unsigned id) {
    // Tool-bar buttons whose commands no menu names, or whose menu text says too little.
    static const std::map<unsigned, std::wstring> ownLabels = {
        {57671, L"Help"},           {32843, L"Custom presets"},    {32844, L"Window/level presets"},
        {32800, L"Edit windowing"}, {32810, L"Animation options"}, {57603, L"Save"},
    };
    auto own = ownLabels.find(id);
    if (own != ownLabels.end())
        return own->second;
    const CMenuEntry* entry = nullptr;
    for (unsigned menu : {129u, 128u, 141u})
        if ((entry = FindMenuEntry(GetMenuResource(menu), id)) != nullptr)
            break;
    if (!entry)
        return L"";
    std::wstring label;
    for (wchar_t c : entry->text.substr(0, entry->text.find(L'\t')))
        if (c != L'&')
            label += c;
    if (label.size() >= 3 && label.compare(label.size() - 3, 3, L"...") == 0)
        label.erase(label.size() - 3);
    return label;
}
