#pragma once

#include <string>
#include <vector>

// The user's mimeapps.list: which desktop entries open which file types. Only the lines that are
// changed are touched; every other line, comment and section is written back as it was read.
class CMimeAppsList {
public:
    // Reads the file; a missing file is an empty list. False only when the file exists and cannot
    // be read.
    bool Load(const std::wstring& path);
    // Writes the list to `path` through a temporary file, so a failed write leaves the old file.
    bool Save(const std::wstring& path) const;

    // The desktop entries of `mimeType` in `section` ("Default Applications", ...), in order.
    std::vector<std::wstring> GetEntries(const std::wstring& section, const std::wstring& mimeType) const;
    // Replaces the entries (an empty list removes the line); adds the section and line when missing.
    void SetEntries(const std::wstring& section, const std::wstring& mimeType,
                    const std::vector<std::wstring>& entries);
    // Takes `entry` out of the type's list in the section; false when it was not there.
    bool RemoveEntry(const std::wstring& section, const std::wstring& mimeType, const std::wstring& entry);

    const std::vector<std::wstring>& GetLines() const { return lines; }

private:
    // Index of the key's line inside the section, or -1; `sectionEnd` is where a new line would go
    // (-1 when the section is missing).
    int FindLine(const std::wstring& section, const std::wstring& mimeType, int& sectionEnd) const;

    std::vector<std::wstring> lines;
    bool finalNewline = true;
};
