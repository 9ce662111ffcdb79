#pragma once

#include <map>

#include "app/SettingsStore.h"

// A settings store that lives in memory only: the store of the settings until the application
// installs its persistent one, and a fake for tests.
class CMemorySettingsStore : public ISettingsStore {
public:
    int ReadInt(const std::wstring& key, int defaultValue) const override;
    bool WriteInt(const std::wstring& key, int value) override;
    double ReadDouble(const std::wstring& key, double defaultValue) const override;
    bool WriteDouble(const std::wstring& key, double value) override;
    std::wstring ReadString(const std::wstring& key, const std::wstring& defaultValue) const override;
    bool WriteString(const std::wstring& key, const std::wstring& value) override;
    bool HasKey(const std::wstring& key) const override;
    bool DeleteKey(const std::wstring& key) override;

private:
    // Every value is kept as text, as in the configuration file, so numbers read back as they would there.
    std::map<std::wstring, std::wstring> values;
};
