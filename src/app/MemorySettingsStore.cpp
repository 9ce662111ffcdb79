/*
 * Keeps every setting as text in a map and converts numbers only when they are read or written, so
 * a stored value parses by the same rules as text from a file. Writes always succeed and return
 * true.
 */
#include "app/MemorySettingsStore.h"

#include <cerrno>
#include <climits>
#include <cwchar>

int CMemorySettingsStore::ReadInt(const std::wstring& key, int defaultValue) const {
    const auto found = values.find(key);
    if (found == values.end() || found->second.empty())
        return defaultValue;
    const wchar_t* text = found->second.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    // Clearing errno first lets an out-of-range number be told apart from a real value. With
    // "12x", `end` stops at 'x', and with "99999999999" errno is ERANGE or the value is above
    // INT_MAX. Either way the caller gets the default, as it does for a missing or empty value.
    const long value = std::wcstol(text, &end, 10);
    if (*end != L'\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

bool CMemorySettingsStore::WriteInt(const std::wstring& key, int value) {
    values[key] = std::to_wstring(value);
    return true;
}

double CMemorySettingsStore::ReadDouble(const std::wstring& key, double defaultValue) const {
    const auto found = values.find(key);
    // The default is returned whenever ParseStoredDouble reports failure, whatever it left in
    // `value`.
    double value = defaultValue;
    if (found == values.end() || !ParseStoredDouble(found->second, value))
        return defaultValue;
    return value;
}

bool CMemorySettingsStore::WriteDouble(const std::wstring& key, double value) {
    values[key] = FormatStoredDouble(value);
    return true;
}

std::wstring CMemorySettingsStore::ReadString(const std::wstring& key,
                                              const std::wstring& defaultValue) const {
    const auto found = values.find(key);
    return found == values.end() ? defaultValue : found->second;
}

bool CMemorySettingsStore::WriteString(const std::wstring& key, const std::wstring& value) {
    values[key] = value;
    return true;
}

bool CMemorySettingsStore::HasKey(const std::wstring& key) const {
    return values.count(key) != 0;
}

// True only when the key existed.
bool CMemorySettingsStore::DeleteKey(const std::wstring& key) {
    return values.erase(key) != 0;
}
