#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "app/Version.h"

// "Check for &Updates...": downloads the product's version file, finds this application's entry
// and offers the download page when its release is newer than the running one.
class CUpdateChecker {
public:
    // How a check ended.
    enum Result {
        UPDATE_DOWNLOAD_FAILED,   // network failure or a status other than 200 (the user was told)
        UPDATE_WRONG_INFORMATION, // no new_version element (the user was told)
        UPDATE_NO_ENTRY,          // no entry named "Velmora" (nothing shown)
        UPDATE_LATEST,            // "You have the latest version."
        UPDATE_NEWER,             // the version dialog was shown
    };

    // Asks whether to open the download page, with the dialog text ("New version ... was
    // released"); true for "&Download".
    using DownloadQuestion = std::function<bool(const std::wstring& text)>;

    // Bodies larger than this are refused; the version file is a few hundred bytes.
    static const size_t kMaxBodySize = 1024 * 1024;

    // Host and path default to the settings' update host and path, the time-out to theirs.
    CUpdateChecker();

    void SetHost(const std::wstring& value) { host = value; }
    void SetPath(const std::wstring& value) { path = value; }
    void SetTimeout(int milliseconds) { timeout = milliseconds; }
    void SetDownloadQuestion(DownloadQuestion question) { ask = std::move(question); }

    // One HTTP(S) GET of host + "/" + path, never longer than the time-out. True with the body in
    // `bytes` only for status 200 and a body within kMaxBodySize; otherwise the user is told why.
    bool DownloadText(const std::wstring& host, const std::wstring& path, std::string& bytes);

    // The whole check against the running version; the download page is opened only when it is an
    // http or https address (through OpenWebAddress).
    Result CheckForUpdates(const CVersion& running);
    Result CheckForUpdates() { return CheckForUpdates(GetRunningVersion()); }

    // The entry read by the last check (empty before one).
    const std::wstring& GetLatestVersionText() const { return latestVersion; }
    const std::wstring& GetDownloadUrl() const { return url; }

private:
    std::wstring host;
    std::wstring path;
    int timeout = 30000;
    DownloadQuestion ask;
    std::wstring latestVersion;
    std::wstring url;
};
