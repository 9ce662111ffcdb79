#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One named window: the grey-scale level (center) and width the user can pick from the presets list.
struct CWindowLevelPreset {
    std::wstring name;
    double center = 0;
    double width = 0;
};

// The user's list of window-level presets, kept in an XML file and owned by the settings store.
class CWindowLevelPresets {
public:
    // Ignored for an empty name, a negative width, or a center or width that is not a finite number.
    void AddPreset(const std::wstring& name, double center, double width);
    void ClearPresets();
    size_t GetPresetCount() const;
    // Empty name, 0, 0 when index is out of range.
    CWindowLevelPreset GetPreset(size_t index) const;
    // Index of the first preset with exactly this center and width, -1 when none.
    int FindPreset(double center, double width) const;
    // Replaces the list with the presets of the file at path (UTF-8 text in a wide string).
    bool LoadPresets(const std::wstring& path);
    // Writes the list to path when it was modified; false (and nothing written) otherwise.
    bool SavePresets(const std::wstring& path);
    bool IsModified() const;
    void SetModified(bool);

private:
    std::vector<CWindowLevelPreset> presets;
    bool modified = false;
};
