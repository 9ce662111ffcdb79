/*
 * Keeps the named window-level presets in a vector and moves them to and from an XML file of
 * PRESET elements under a WINDOWLEVEL root. Numbers are written with two decimals and read back
 * without the locale. The modified flag is set by AddPreset, cleared by a successful load and
 * checked by SavePresets, so an unchanged list is not rewritten.
 */
#include "app/WindowLevelPresets.h"

#include <charconv>
#include <cmath>

#include "util/MessageService.h"
#include "util/Utf8.h"
#include "util/XmlDocument.h"

namespace {

// "%0.2f" without the locale: the file must read back the same wherever it was written.
std::wstring FormatNumber(double value) {
    char buffer[512];
    // Fixed notation with two decimals turns 40 into "40.00"; 512 characters hold any finite
    // double written this way.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::wstring(buffer, written.ptr);
}

// The leading number of text, as atof reads it; 0 when there is none or it is not finite.
double ParseNumber(const std::wstring& text) {
    std::string narrow;
    size_t i = 0;
    // Skips the whitespace atof skips (space, and tab through carriage return) and then one '+',
    // which from_chars does not accept.
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    if (i < text.size() && text[i] == L'+')
        ++i;
    // Copies only ASCII characters; from_chars then reads as far as the number goes, so "40.5 HU"
    // gives 40.5 and "abc" gives 0.
    for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    double value = 0;
    const auto parsed = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // A failed parse (no digits, out of range) and "inf" or "nan", which from_chars accepts, all
    // give 0.
    if (parsed.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

const wchar_t* const rootName = L"WINDOWLEVEL";
const wchar_t* const presetName = L"PRESET";

} // namespace

void CWindowLevelPresets::AddPreset(const std::wstring& name, double center, double width) {
    // Written as !(width >= 0) so that a NaN width, which compares false with everything, is also
    // turned away.
    if (name.empty() || !(width >= 0) || !std::isfinite(width) || !std::isfinite(center))
        return;
    presets.push_back(CWindowLevelPreset{name, center, width});
    modified = true;
}

void CWindowLevelPresets::ClearPresets() {
    // Leaves the modified flag as it was.
    presets.clear();
}

size_t CWindowLevelPresets::GetPresetCount() const {
    return presets.size();
}

CWindowLevelPreset CWindowLevelPresets::GetPreset(size_t index) const {
    return index < presets.size() ? presets[index] : CWindowLevelPreset();
}

int CWindowLevelPresets::FindPreset(double center, double width) const {
    for (size_t i = 0; i < presets.size(); ++i) {
        // Exact floating-point equality: a value read back from the two-decimal file matches only
        // a preset holding that same double.
        if (presets[i].center == center && presets[i].width == width)
            return static_cast<int>(i);
    }
    return -1;
}

bool CWindowLevelPresets::LoadPresets(const std::wstring& path) {
    // The list is emptied first, so a load that fails leaves it empty.
    ClearPresets();
    CXmlDocument document;
    document.LoadFile(path.c_str());
    if (!document.IsWellFormed()) {
        GetMessageService().ShowMessage(L"Failed to load " + path);
        return false;
    }
    if (!document.FindElement() || document.GetTagName() != rootName) {
        GetMessageService().ShowMessage(L"No Roor element in " + path);
        return false;
    }
    document.EnterElement();
    // Taken as written: the file is the user's own list.
    while (document.FindElement(presetName)) {
        presets.push_back(CWindowLevelPreset{document.GetAttribute(L"name"),
                                             ParseNumber(document.GetAttribute(L"center")),
                                             ParseNumber(document.GetAttribute(L"width"))});
    }
    // A freshly loaded list equals its file, so saves are skipped until something changes it.
    modified = false;
    return true;
}

bool CWindowLevelPresets::SavePresets(const std::wstring& path) {
    if (!modified)
        return false;
    CXmlDocument document;
    document.SetDocument(nullptr);
    document.AddRawNode(L"<?xml version=\"1.0\"?>");
    document.AddElement(rootName);
    document.EnterElement();
    for (const CWindowLevelPreset& preset : presets) {
        document.AddElement(presetName);
        document.SetAttribute(L"name", preset.name.c_str());
        document.SetAttribute(L"center", FormatNumber(preset.center).c_str());
        document.SetAttribute(L"width", FormatNumber(preset.width).c_str());
    }
    // The modified flag stays set after a write, so a later call writes the file again.
    return document.SaveFile(path.c_str());
}

bool CWindowLevelPresets::IsModified() const {
    return modified;
}

void CWindowLevelPresets::SetModified(bool value) {
    modified = value;
}
