/*
 * Adapts a wxConfigBase to the settings-store interface. Each read returns the caller's default
 * when there is no configuration object or the key cannot be read, and each write reports success
 * only when the object accepts it and the flush that follows at once succeeds. OpenFile and
 * OpenUser build stores: away from Windows the user's store is a UTF-8 file. Doubles are kept as
 * text through FormatStoredDouble and ParseStoredDouble. Flushing, opening a file and destroying
 * the object run under wxLogNull, so wx log messages from them never reach the user.
 */
#include "app/ConfigSettingsStore.h"

#include <climits>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>

#include "util/FileSystem.h"
#include "util/PathUtils.h"

CConfigSettingsStore::CConfigSettingsStore(std::unique_ptr<wxConfigBase> config) : config(std::move(config)) {
    if (this->config) {
        // Stored text is data: "$HOME" in a folder name must not be expanded on reading.
        this->config->SetExpandEnvVars(false);
        this->config->SetPath(wxS("/"));
    }
}

CConfigSettingsStore::~CConfigSettingsStore() {
    wxLogNull quiet;
    // The object is released while logging is silenced, so anything it logs as it is destroyed is
    // suppressed.
    config.reset();
}

std::shared_ptr<CConfigSettingsStore> CConfigSettingsStore::OpenFile(const std::wstring& path) {
    // A damaged file is read as far as it goes; its complaints are not shown to the user.
    wxLogNull quiet;
    auto file = std::make_unique<wxFileConfig>(kApplicationName, kVendorName, wxString(path), wxEmptyString,
                                               wxCONFIG_USE_LOCAL_FILE, wxConvUTF8);
    return std::make_shared<CConfigSettingsStore>(std::move(file));
}

std::shared_ptr<CConfigSettingsStore> CConfigSettingsStore::OpenUser(const std::wstring& appConfigFolder) {
#ifdef _WIN32
    (void)appConfigFolder;
    return std::make_shared<CConfigSettingsStore>(std::make_unique<wxConfig>(kApplicationName, kVendorName));
#else
    CreateDirectories(appConfigFolder);
    return OpenFile(AddTrailingBackslash(appConfigFolder) + L"Velmora.conf");
#endif
}

int CConfigSettingsStore::ReadInt(const std::wstring& key, int defaultValue) const {
    long value = 0;
    // A long can be wider than an int, so a stored 3000000000 gives the default rather than a
    // wrapped value.
    if (!config || !config->Read(wxString(key), &value) || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

bool CConfigSettingsStore::WriteInt(const std::wstring& key, int value) {
    return config && config->Write(wxString(key), static_cast<long>(value)) && Flush();
}

double CConfigSettingsStore::ReadDouble(const std::wstring& key, double defaultValue) const {
    wxString text;
    double value = defaultValue;
    // A stored text that ParseStoredDouble rejects gives the default, not a partly parsed number.
    if (!config || !config->Read(wxString(key), &text) || !ParseStoredDouble(text.ToStdWstring(), value))
        return defaultValue;
    return value;
}

bool CConfigSettingsStore::WriteDouble(const std::wstring& key, double value) {
    return config && config->Write(wxString(key), wxString(FormatStoredDouble(value))) && Flush();
}

std::wstring CConfigSettingsStore::ReadString(const std::wstring& key,
                                              const std::wstring& defaultValue) const {
    wxString value;
    if (!config || !config->Read(wxString(key), &value))
        return defaultValue;
    return value.ToStdWstring();
}

bool CConfigSettingsStore::WriteString(const std::wstring& key, const std::wstring& value) {
    return config && config->Write(wxString(key), wxString(value)) && Flush();
}

bool CConfigSettingsStore::HasKey(const std::wstring& key) const {
    return config && config->HasEntry(wxString(key));
}

bool CConfigSettingsStore::DeleteKey(const std::wstring& key) {
    // The false keeps the entry's group even when it becomes empty.
    return config && config->DeleteEntry(wxString(key), false) && Flush();
}

// Uses config without a null check; every caller tests config first and relies on && stopping
// there.
bool CConfigSettingsStore::Flush() {
    wxLogNull quiet;
    return config->Flush();
}
