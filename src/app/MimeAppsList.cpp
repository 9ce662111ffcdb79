/*
 * Keeps mimeapps.list as its raw lines plus a flag for whether the file ended with a newline.
 * Sections and keys are parsed only when asked for, so an edit changes just one line and Save
 * writes every other line back as it was read. FindLine is the shared lookup behind GetEntries,
 * SetEntries and RemoveEntry.
 */
#include "app/MimeAppsList.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "util/FileSystem.h"
#include "util/Utf8.h"

namespace {
// Trimming '\r' lets files with CRLF line ends parse. A line that is all blanks trims to empty.
std::wstring Trim(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t\r");
    return text.substr(first, last - first + 1);
}

// "[Name]" gives Name; anything else gives false.
bool SectionName(const std::wstring& line, std::wstring& name) {
    const std::wstring trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != L'[' || trimmed.back() != L']')
        return false;
    name = trimmed.substr(1, trimmed.size() - 2);
    return true;
}

// Comment lines, blank lines and lines without '=' are not keys.
bool KeyOf(const std::wstring& line, std::wstring& key, std::wstring& value) {
    const std::wstring trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == L'#')
        return false;
    const size_t equals = trimmed.find(L'=');
    if (equals == std::wstring::npos)
        return false;
    key = Trim(trimmed.substr(0, equals));
    value = Trim(trimmed.substr(equals + 1));
    return true;
}
} // namespace

bool CMimeAppsList::Load(const std::wstring& path) {
    lines.clear();
    finalNewline = true;
    const std::string file = WideToUtf8(path);
    std::ifstream in(file, std::ios::binary);
    // When the file cannot be opened, success means it does not exist, which gives an empty list.
    // A file that exists but cannot be opened returns false.
    if (!in)
        return access(file.c_str(), F_OK) != 0;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return false;
    const std::wstring text = Utf8ToWide(content.str());
    size_t start = 0;
    // Example: "a\nb" gives lines a and b with finalNewline false, while "a\n" gives one line a
    // with finalNewline true. An empty file gives no lines.
    while (start < text.size()) {
        const size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            finalNewline = false;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool CMimeAppsList::Save(const std::wstring& path) const {
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalNewline)
            text += L'\n';
    }
    // Succeeds only when ReplaceFileContents returns 0.
    return ReplaceFileContents(path, WideToUtf8(text), LinkAtTarget::Follow) == 0;
}

int CMimeAppsList::FindLine(const std::wstring& section, const std::wstring& mimeType,
                            int& sectionEnd) const {
    sectionEnd = -1;
    bool inside = false;
    int found = -1;
    // A section header that appears twice is entered twice. `found` keeps the first matching key,
    // and `sectionEnd` follows the last key seen in any part of that section.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::wstring name;
        if (SectionName(lines[i], name)) {
            inside = name == section;
            continue;
        }
        if (!inside)
            continue;
        // New lines go after the section's last key, before trailing blank lines and comments.
        std::wstring key, value;
        if (KeyOf(lines[i], key, value)) {
            sectionEnd = static_cast<int>(i) + 1;
            if (key == mimeType && found < 0)
                found = static_cast<int>(i);
        }
    }
    if (sectionEnd < 0) {
        // A section without keys: insert right after its header.
        for (size_t i = 0; i < lines.size(); ++i) {
            std::wstring name;
            if (SectionName(lines[i], name) && name == section) {
                sectionEnd = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    return found;
}

std::vector<std::wstring> CMimeAppsList::GetEntries(const std::wstring& section,
                                                    const std::wstring& mimeType) const {
    std::vector<std::wstring> entries;
    int sectionEnd = -1;
    const int index = FindLine(section, mimeType, sectionEnd);
    if (index < 0)
        return entries;
    std::wstring key, value;
    KeyOf(lines[index], key, value);
    size_t start = 0;
    // The `<=` makes an empty value go through the loop once. Empty pieces are dropped, so "x;;y;"
    // gives x and y.
    while (start <= value.size()) {
        size_t end = value.find(L';', start);
        if (end == std::wstring::npos)
            end = value.size();
        const std::wstring entry = Trim(value.substr(start, end - start));
        if (!entry.empty())
            entries.push_back(entry);
        start = end + 1;
    }
    return entries;
}

void CMimeAppsList::SetEntries(const std::wstring& section, const std::wstring& mimeType,
                               const std::vector<std::wstring>& entries) {
    int sectionEnd = -1;
    const int index = FindLine(section, mimeType, sectionEnd);
    // An empty list only erases an existing line. It never creates the section.
    if (entries.empty()) {
        if (index >= 0)
            lines.erase(lines.begin() + index);
        return;
    }
    std::wstring line = mimeType + L"=";
    for (const auto& entry : entries)
        line += entry + L";";
    if (index >= 0) {
        lines[index] = line;
        return;
    }
    // A missing section is appended at the end, after one blank line. finalNewline is set so the
    // file ends with a newline.
    if (sectionEnd < 0) {
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.push_back(std::wstring());
        lines.push_back(L"[" + section + L"]");
        lines.push_back(line);
        finalNewline = true;
        return;
    }
    lines.insert(lines.begin() + sectionEnd, line);
}

bool CMimeAppsList::RemoveEntry(const std::wstring& section, const std::wstring& mimeType,
                                const std::wstring& entry) {
    const std::vector<std::wstring> entries = GetEntries(section, mimeType);
    std::vector<std::wstring> kept;
    for (const auto& existing : entries)
        if (existing != entry)
            kept.push_back(existing);
    // Every copy of `entry` is removed. False when none was found, and the lines are then
    // untouched.
    if (kept.size() == entries.size())
        return false;
    SetEntries(section, mimeType, kept);
    return true;
}
