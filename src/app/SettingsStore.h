#pragma once

#include <string>

// Where the preferences persist: named values in one flat section. Reads never fail visibly (a
// missing or unreadable value yields the default); writes report whether they reached storage.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    virtual int ReadInt(const std::wstring& key, int defaultValue) const = 0;
    virtual bool WriteInt(const std::wstring& key, int value) = 0;
    virtual double ReadDouble(const std::wstring& key, double defaultValue) const = 0;
    virtual bool WriteDouble(const std::wstring& key, double value) = 0;
    virtual std::wstring ReadString(const std::wstring& key, const std::wstring& defaultValue) const = 0;
    virtual bool WriteString(const std::wstring& key, const std::wstring& value) = 0;
    virtual bool HasKey(const std::wstring& key) const = 0;
    virtual bool DeleteKey(const std::wstring& key) = 0;
};

// Number texts of stores that keep values as text: shortest exact round trip, '.' as decimal
// point whatever the locale. Parsing fails on anything but one number with optional spaces.
std::wstring FormatStoredDouble(double value);
bool ParseStoredDouble(const std::wstring& text, double& value);
