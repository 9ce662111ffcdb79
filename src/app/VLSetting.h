#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/PresetFilePaths.h"
#include "app/SettingRecords.h"
#include "app/SettingsStore.h"

class CVLPath;
class CWindowLevelPresets;
struct CPrintOptions;

// All user preferences, and the few values kept only for the session (print options). Persistent values live
// in a settings store under fixed keys; the window-level presets live in their own XML file. Booleans are
// stored as 0 or 1 and read as true only for 1.
class CVLSetting {
public:
    // Without a store the values live in memory until SetStore installs the persistent one.
    explicit CVLSetting(std::shared_ptr<ISettingsStore> store = nullptr);
    ~CVLSetting();
    CVLSetting(const CVLSetting&) = delete;
    CVLSetting& operator=(const CVLSetting&) = delete;

    void SetStore(std::shared_ptr<ISettingsStore> store);
    std::shared_ptr<ISettingsStore> GetStore() const { return store; }
    // The path table for default folders and the preset file; GetPaths() unless one is set here.
    void SetPaths(std::shared_ptr<CVLPath> paths);
    // The program's installed data folder (share/velmora/), where the default preset file lies;
    // found from the executable's place when not set.
    void SetProgramDataFolder(const std::wstring& folder) { programDataFolder = folder; }

    // Start-up: overlay font, preset file, then the animation, export and annotation records.
    // Returns whether the preset file loaded.
    bool LoadAll();
    // Exit: preset file, then the four records. Returns whether the preset file was written.
    bool SaveAll();

    // The preset list is created on first use. Loading reads the user's copy or the default file;
    // saving writes the user's copy, and only when the list was changed. Both fail without paths.
    bool LoadPresetFile();
    bool SavePresetFile();
    CWindowLevelPresets& GetPresets();
    // The files LoadPresetFile reads and SavePresetFile writes; empty without paths.
    CPresetFilePaths GetPresetFilePaths() const;

    // Records: the getters return the members, the setters store them and write their keys at once.
    CAnimationSettings GetAnimation() const { return animation; }
    void SetAnimation(const CAnimationSettings& value);
    CPictureExportSettings GetPictureExport() const { return pictureExport; }
    void SetPictureExport(const CPictureExportSettings& value);
    CVideoExportSettings GetVideoExport() const { return videoExport; }
    void SetVideoExport(const CVideoExportSettings& value);
    CAnnotationColors GetAnnotationColors() const { return annotationColors; }
    void SetAnnotationColors(const CAnnotationColors& value);

    // The overlay text format: "Courier New", 10 points, white, no effects.
    void InitOverlayFont();
    // Reads "overlay_color" afresh on every call, so a change shows at the next paint.
    uint32_t GetOverlayColor();
    void SetOverlayColor(uint32_t color);
    CCharFormat GetOverlayFormat() const { return overlayFont; }
    // The overlay format as a font for a screen with `pixelsPerInchY` vertical resolution.
    CFontDescription GetOverlayFont(int pixelsPerInchY) const;

    // Flags read from the store on every call (and kept in their members) and written on every set.
    bool IsShowSplash();
    void SetShowSplash(bool value);
    bool IsUseLastOpen();
    void SetUseLastOpen(bool value);
    bool IsUseLastSave();
    void SetUseLastSave(bool value);
    bool IsShowMaximized();
    void SetShowMaximized(bool value);
    bool IsShowDefaultViewerPrompt();
    void SetShowDefaultViewerPrompt(bool value);

    // The product's web host ("https://velmora.org"), the update file's path on it
    // ("downloads/version.xml") and the longest the update download may take in milliseconds.
    std::wstring GetUpdateHost() const;
    void SetUpdateHost(const std::wstring& host);
    std::wstring GetUpdatePath() const;
    void SetUpdatePath(const std::wstring& path);
    int GetUpdateTimeout() const;
    void SetUpdateTimeout(int milliseconds);
    // The bound on the decoded pixels of one image, in megabytes ("decoded_pixel_limit_mb"); 0, the
    // default, is a quarter of physical memory. LoadAll and the setter hand it to the image loader.
    int GetDecodedPixelLimitMB() const;
    void SetDecodedPixelLimitMB(int megabytes);
    // The memory a document's loaded images may hold, in megabytes ("image_cache_mb"); 0, the
    // default, is the lower of 1 GB and a quarter of physical memory.
    int GetImageCacheMB() const;
    void SetImageCacheMB(int megabytes);

    // Default folders of the file dialogs; the user's documents folder until one is stored.
    std::wstring GetOpenFolder();
    std::wstring GetSaveFolder();
    // After a successful open or save: stored only while "use last folder" is on.
    void RememberOpenFolder(const std::wstring& folder);
    void RememberSaveFolder(const std::wstring& folder);
    // Unconditional (the options page).
    void SetOpenFolder(const std::wstring& folder);
    void SetSaveFolder(const std::wstring& folder);

    // Session values, never stored.
    std::shared_ptr<CPrintOptions> GetPrintOptions() const { return printOptions; }
    // Measurement unit (util/LengthFormat.h): always millimetres.
    int GetUnit() const { return unit; }
    // Columns of the series and study overview grids: always 4.
    int GetOverviewColumns() const { return overviewColumns; }

private:
    void ApplyDecodedPixelLimit();
    std::shared_ptr<CVLPath> Paths() const;
    bool ReadBool(const wchar_t* key, bool defaultValue) const;
    void WriteBool(const wchar_t* key, bool value);
    void ReadRecords();
    void WriteRecords();

    std::shared_ptr<ISettingsStore> store;
    std::shared_ptr<CVLPath> paths;
    std::wstring programDataFolder;

    std::wstring saveFolder;
    std::wstring openFolder;
    bool useLastOpen = true;
    bool useLastSave = true;
    bool showMaximized = false;
    int overviewColumns = 4;
    std::unique_ptr<CWindowLevelPresets> presets;
    bool showSplash = true;
    CAnimationSettings animation;
    CPictureExportSettings pictureExport;
    CVideoExportSettings videoExport;
    CAnnotationColors annotationColors;
    CCharFormat overlayFont;
    std::shared_ptr<CPrintOptions> printOptions;
    int unit = 1;
    bool showDefaultViewerPrompt = true;
};

// The single settings object, constructed with the defaults on the first call; empty only when it
// could not be made.
std::shared_ptr<CVLSetting> GetSettings();
