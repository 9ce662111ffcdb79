#pragma once

#include <memory>

#include "app/SettingsStore.h"

class wxConfigBase;

// The persistent settings store: a wxConfig of vendor "Corvallen" and application "Velmora". On
// this platform a file in the user's config folder, on Windows the per-user registry key. Every
// write is flushed at once.
class CConfigSettingsStore : public ISettingsStore {
public:
    static constexpr const wchar_t* kVendorName = L"Corvallen";
    static constexpr const wchar_t* kApplicationName = L"Velmora";

    // Takes a configuration object of any kind (tests pass a wxFileConfig on a temporary file).
    explicit CConfigSettingsStore(std::unique_ptr<wxConfigBase> config);
    ~CConfigSettingsStore() override;

    // A store on the configuration file at `path` (UTF-8 file; created on the first write).
    static std::shared_ptr<CConfigSettingsStore> OpenFile(const std::wstring& path);
    // The user's store: the file "Velmora.conf" in `appConfigFolder` (CVLPath::GetAppConfigFolder),
    // which is created when missing; the registry key on Windows.
    static std::shared_ptr<CConfigSettingsStore> OpenUser(const std::wstring& appConfigFolder);

    int ReadInt(const std::wstring& key, int defaultValue) const override;
    bool WriteInt(const std::wstring& key, int value) override;
    double ReadDouble(const std::wstring& key, double defaultValue) const override;
    bool WriteDouble(const std::wstring& key, double value) override;
    std::wstring ReadString(const std::wstring& key, const std::wstring& defaultValue) const override;
    bool WriteString(const std::wstring& key, const std::wstring& value) override;
    bool HasKey(const std::wstring& key) const override;
    bool DeleteKey(const std::wstring& key) override;

    // The configuration object, for the GUI's own state kept beside the preferences (recent
    // files, docking layout).
    wxConfigBase* GetConfig() const { return config.get(); }

private:
    bool Flush();

    std::unique_ptr<wxConfigBase> config;
};
